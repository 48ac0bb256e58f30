// The download cache of shader records against the process-wide fake service.
#include <gtest/gtest.h>

#include "src/asset/cache.hpp"
#include "src/util/log.hpp"
#include "tests/support/service/fake_service.hpp"
#include "tests/support/temp_dir.hpp"
#include "vitrine/json_reader.hpp"

namespace lum::asset {
namespace {

using test::Answer;
using test::read_file;
using test::TempDir;
using test::write_file;
namespace fs = std::filesystem;

// Before anything reads the origins.
test::FakeService& svc = test::process_service();

// One shader record with id Ca5hEd. The cache stores it inside a JSON array, which is why the
// tests expect "[" + record + "]".
const std::string record =
    R"({"ver":"0.1","info":{"id":"Ca5hEd","date":"1","viewed":0,"name":"Cached","username":"u","description":"","likes":0,"published":1,"flags":0,"tags":[]},"renderpass":[{"inputs":[],"outputs":[{"id":"4dfGRr","channel":0}],"code":"void mainImage(out vec4 c, in vec2 p) {}","name":"Image","description":"","type":"image"}]})";

class Cache : public ::testing::Test {
 protected:
  // Each test starts with a fake service holding only this record, and with log output captured
  // into logs.
  void SetUp() override {
    svc.reset();
    svc.add_shader("Ca5hEd", record);
    log::set_capture(&logs);
  }
  // Capture is switched off before logs is destroyed with the fixture.
  void TearDown() override { log::set_capture(nullptr); }
  std::string logs;
  TempDir tmp;
};

// The first call creates the nested folder and downloads once. The second call reads the file and
// makes no new request, and both calls return equal shaders.
TEST_F(Cache, DownloadsOnceThenReadsTheEntryAsReceived) {
  fs::path folder = tmp / "deep" / "cache";
  auto first = load_cached_shader(folder, "Ca5hEd", false, true, false);
  ASSERT_TRUE(first.has_value()) << first.error().joined();
  EXPECT_EQ(first->info.name, "Cached");
  EXPECT_EQ(read_file(folder / "Ca5hEd.json"), "[" + record + "]");
  EXPECT_EQ(svc.requests().size(), 1u);
  EXPECT_NE(logs.find("[INFO ] cache asset: Ca5hEd.json"), std::string::npos) << logs;

  auto second = load_cached_shader(folder, "Ca5hEd", false, true, false);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(svc.requests().size(), 1u);
  EXPECT_NE(logs.find("[INFO ] loaded from cache: Ca5hEd.json"), std::string::npos) << logs;
  // Nothing but the entry: the temporary file was renamed into place.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(Cache, SkipSwitchesDownloadAgainAndOverwrite) {
  struct Case {
    bool refetch, first_build, force;
  };
  // Each case sets one of refetch, force or a false first_build. In each case the stale entry is
  // ignored: there is exactly one request and the file is overwritten with the record.
  for (const Case& c : {Case{true, true, false}, Case{false, false, false}, Case{false, true, true}}) {
    svc.clear_requests();
    write_file(tmp / "Ca5hEd.json", "stale");
    auto s = load_cached_shader(tmp.path(), "Ca5hEd", c.refetch, c.first_build, c.force);
    ASSERT_TRUE(s.has_value()) << s.error().joined();
    EXPECT_EQ(svc.requests().size(), 1u);
    EXPECT_EQ(read_file(tmp / "Ca5hEd.json"), "[" + record + "]");
  }
}

TEST_F(Cache, BrokenEntriesAndFailedDownloads) {
  write_file(tmp / "Ca5hEd.json", "");
  // An empty entry fails to parse and is not replaced by a download, so no request is made.
  auto empty = load_cached_shader(tmp.path(), "Ca5hEd", false, true, false);
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().text(), "parse_json_shader: Ca5hEd");
  EXPECT_TRUE(svc.requests().empty());

  write_file(tmp / "Ca5hEd.json", "[\"\xff\"]");
  auto not_utf8 = load_cached_shader(tmp.path(), "Ca5hEd", false, true, false);
  ASSERT_FALSE(not_utf8.has_value());
  EXPECT_EQ(not_utf8.error().text(), "stream did not contain valid UTF-8");

  // With the service answering 404, the error chain holds the fetch context and the HTTP text, and
  // the folder is never created.
  svc.answer("POST", "/shadertoy", Answer{404, {}, ""});
  auto missing = load_cached_shader(tmp / "other", "Ca5hEd", false, true, false);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().chain(), (std::vector<std::string>{"fetch_json_shader(Ca5hEd)",
                                                               "HTTP error `404 Not Found` when fetching `Ca5hEd`"}));
  EXPECT_FALSE(fs::exists(tmp / "other"));
}

TEST_F(Cache, IdsThatAreNoPlainIdsReachNeitherTheServiceNorAFile) {
  // Ids with a separator, a dot segment, an extension, or no text at all are refused by both load
  // and store; nothing is requested and the directory stays empty.
  for (const char* id : {"../escape", "a/b", "", "x.json"}) {
    auto r = load_cached_shader(tmp.path(), id, false, true, false);
    EXPECT_FALSE(r.has_value()) << id;
    EXPECT_FALSE(store_shader_entry(tmp.path(), id, vitrine::Shader{}).has_value()) << id;
  }
  EXPECT_TRUE(svc.requests().empty());
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST_F(Cache, FailedWriteLeavesNoEntry) {
  write_file(tmp / "blocker", "a file where the folder should be");
  // A file stands where the folder should be, so the fetch fails writing, with no context added.
  auto r = cached_fetch(tmp / "blocker", "x.bin", false, [] { return Result<std::string>("bytes"); });
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().causes().empty());  // the bare I/O error

  // An entry that cannot be replaced keeps what it had; no temporary file is left.
  fs::create_directories(tmp / "c" / "y.bin" / "inner");
  auto blocked = store_cache_entry(tmp / "c", "y.bin", "new");
  ASSERT_FALSE(blocked.has_value());
  EXPECT_TRUE(fs::is_directory(tmp / "c" / "y.bin" / "inner"));
  // Only the blocking directory remains in c.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "c"), fs::directory_iterator()), 1);
}

TEST_F(Cache, StoredRecordsReadBackAndCopiesAreSilentWhenUnusable) {
  auto s = vitrine::parse_json_shader("[" + record + "]");
  ASSERT_TRUE(s.has_value());
  ASSERT_TRUE(store_shader_entry(tmp.path(), "Ca5hEd", *s).has_value());
  std::string text = read_file(tmp / "Ca5hEd.json");
  // Stored entries are written as pretty-printed JSON inside an array.
  EXPECT_TRUE(text.starts_with("[\n  {\n")) << text;
  auto copy = cached_shader_copy(tmp.path(), "Ca5hEd");
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(*copy, *s);

  EXPECT_FALSE(cached_shader_copy(tmp.path(), "Nothing").has_value());
  // Malformed or non-UTF-8 entries give no copy, and nothing containing "error" is logged.
  for (const char* bad : {"{}", "-1", "not json", "[\"\xfe\"]"}) {
    write_file(tmp / "Bad.json", bad);
    EXPECT_FALSE(cached_shader_copy(tmp.path(), "Bad").has_value()) << bad;
  }
  EXPECT_EQ(logs.find("error"), std::string::npos);
}

}  // namespace
}  // namespace lum::asset
