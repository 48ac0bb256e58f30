// dl, ul, new and genproj against the fake service, with simple stand-ins for the
// shader-folder code (a folder holding the record as shader.json).
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>

#include "src/cli/genproj.hpp"
#include "src/cli/genproj_text.hpp"
#include "src/cli/new_shader.hpp"
#include "src/cli/shader_ops.hpp"
#include "src/util/log.hpp"
#include "tests/support/service/fake_service.hpp"
#include "tests/support/temp_dir.hpp"
#include "vitrine/json_reader.hpp"
#include "vitrine/json_writer.hpp"
#include "vitrine/shader_flags.hpp"

namespace lum::cli {
namespace {

using test::Answer;
using test::read_file;
using test::TempDir;
using test::write_file;
namespace fs = std::filesystem;

// One fake service shared by every test in the process; SetUp resets it and re-adds the record, so
// routes, ids and requests from one test are not meant to reach the next.
test::FakeService& svc = test::process_service();

const std::string record =
    R"({"ver":"0.1","info":{"id":"XsBXWt","date":"1400000000","viewed":5,"name":"My Cool Shader","username":"someone","description":"d","likes":1,"published":3,"flags":0,"tags":["t"]},"renderpass":[{"inputs":[],"outputs":[{"id":"4dfGRr","channel":0}],"code":"void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }","name":"Image","description":"","type":"image"}]})";

// Spaces become underscores and every other character is lowercased, e.g. "My Cool Shader" gives
// "my_cool_shader"; no other character is replaced or dropped.
std::string snake(std::string_view name) {
  std::string out;
  // tolower takes an unsigned char value, hence the cast before it and the cast back to char.
  for (char c : name) out += c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Folder operations that keep the whole record in one shader.json, so the commands can be run
// without the real folder layout; passing `extracted` collects every shader handed to extract.
ShaderFolderOps stand_ins(std::vector<vitrine::Shader>* extracted = nullptr) {
  ShaderFolderOps ops;
  // Refuses an existing folder unless overwrite, with the same text the real commands print; a
  // shader is only collected after its file is written.
  ops.extract = [extracted](vitrine::Shader s, const fs::path& out, bool overwrite) -> Status {
    fs::path dir = out / (s.info.id + "-" + snake(s.info.name));
    if (fs::exists(dir) && !overwrite) return fail("shader folder exists. use -y to overwrite");
    write_file(dir / "shader.json", vitrine::shader_to_json_pretty(s));
    if (extracted) extracted->push_back(s);
    return {};
  };
  // Accepts every record, so any refusal in these tests comes from the command itself and not from
  // the folder check.
  ops.check_extractable = [](const vitrine::Shader&) -> Status { return {}; };
  ops.load = [](const fs::path& p, bool) -> Result<vitrine::Shader> {
    if (!fs::exists(p / "shader.json")) return fail("shader not found: " + p.string());
    auto s = LUM_TRY(vitrine::read_json_shader(read_file(p / "shader.json")));
    // Because this differs from the downloaded date, a folder loaded right after dl never equals
    // the cache entry; the first ul in UlUploadsThenRefusesAnUnchangedFolder relies on that.
    s.info.date = "1358124981";  // as a folder reader fills it
    // Flags are recomputed from the passes, so a loaded shader compares equal only when its flags
    // match what compute_flags gives.
    s.flags = vitrine::compute_flags(s);
    return s;
  };
  ops.snake_case = snake;
  // Rewrites only info.id in the stored record; the copy-creating ul test reads it back through
  // load to see the new id.
  ops.set_folder_id = [](const fs::path& folder, const std::string& id) -> Status {
    auto s = LUM_TRY(vitrine::read_json_shader(read_file(folder / "shader.json")));
    s.info.id = id;
    write_file(folder / "shader.json", vitrine::shader_to_json_pretty(s));
    return {};
  };
  return ops;
}

class ServiceCommands : public ::testing::Test {
 protected:
  // The log capture points at the fixture's own string, so every test starts with empty logs.
  void SetUp() override {
    svc.reset();
    svc.add_shader("XsBXWt", record);
    log::set_capture(&logs);
  }
  // Detaches the capture before `logs` is destroyed with the fixture.
  void TearDown() override { log::set_capture(nullptr); }

  // Writes Lumatrope.ron with the cache under tmp/cache; the password holds a space and an
  // ampersand so the sign-in body has to encode both (see "pw+%26+more").
  CfgPath config(bool with_login) {
    std::string text = "#![enable(implicit_some, unwrap_newtypes)]\n(cache_folder: " + ron_quoted((tmp / "cache").string());
    if (with_login) text += ", shadertoy_login: (username: \"me\", password: \"pw & more\")";
    write_file(tmp / "Lumatrope.ron", text + ")");
    return tmp / "Lumatrope.ron";
  }
  // Each recorded request as "METHOD path", in the order the service received them.
  std::vector<std::string> paths() {
    std::vector<std::string> out;
    for (auto& r : svc.requests()) out.push_back(r.method + " " + r.path);
    return out;
  }

  std::string logs;
  TempDir tmp;
};

TEST_F(ServiceCommands, DlStoresTheEntryAndUnpacks) {
  std::vector<vitrine::Shader> extracted;
  // The bare id and the page address must give the same single request; overwrite is on because
  // the second pass extracts into the folder the first one made.
  for (const char* given : {"XsBXWt", "https://shaders.example/view/XsBXWt"}) {
    extracted.clear();
    svc.clear_requests();
    DownloadArgs a{given, tmp / "out", true};
    auto r = run_dl_with(a, config(false), stand_ins(&extracted));
    ASSERT_TRUE(r.has_value()) << given << ": " << r.error().joined();
    EXPECT_EQ(paths(), std::vector<std::string>{"POST /shadertoy"});
    auto entry = read_file(tmp / "cache" / "XsBXWt.json");
    // The cache entry is a pretty-printed array of one record, which is why it opens with "[", a
    // newline and two spaces.
    EXPECT_TRUE(entry.starts_with("[\n  {")) << entry;
    auto back = vitrine::parse_json_shader(entry);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(extracted.size(), 1u);
    // The entry read back must equal the shader given to extract, so what is cached and what is
    // unpacked are the same record.
    EXPECT_EQ(*back, extracted[0]);
    EXPECT_TRUE(fs::exists(tmp / "out" / "XsBXWt-my_cool_shader" / "shader.json"));
  }
}

TEST_F(ServiceCommands, DlRefusesIdsBeforeAnyRequest) {
  // A dotted id, a relative path, a percent-encoded "../" in a page address and a dotted path
  // segment; each must be refused.
  for (const char* given : {"a.b", "../x", "https://shaders.example/view/..%2Fx", "http://h/a.b/"}) {
    auto r = run_dl_with(DownloadArgs{given, tmp / "out", false}, config(false), stand_ins());
    EXPECT_FALSE(r.has_value()) << given;
  }
  // Checked after the loop, so none of the four inputs may have sent a request or created the
  // cache folder.
  EXPECT_TRUE(svc.requests().empty());
  EXPECT_FALSE(fs::exists(tmp / "cache"));
}

TEST_F(ServiceCommands, DlIntoAnExistingFolderFailsAndKeepsTheEntry) {
  fs::create_directories(tmp / "out" / "XsBXWt-my_cool_shader");
  write_file(tmp / "cache" / "XsBXWt.json", "old");
  auto r = run_dl_with(DownloadArgs{"XsBXWt", tmp / "out", false}, config(false), stand_ins());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(), "shader folder exists. use -y to overwrite");
  EXPECT_EQ(read_file(tmp / "cache" / "XsBXWt.json"), "old");
  // Exactly one file remains in the cache, so no temporary or second entry was written beside the
  // old one.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "cache"), fs::directory_iterator()), 1);
}

TEST_F(ServiceCommands, DlRefusesARecordWhoseIdCouldLeaveTheFolder) {
  // The service answers id Evil1 with a record whose own info.id climbs out of the folder; dl must
  // refuse it before extract and before writing a cache entry.
  svc.add_shader("Evil1", R"({"ver":"0.1","info":{"id":"../../evil","date":"1","viewed":0,"name":"x","username":"u","description":"","likes":0,"published":1,"flags":0,"tags":[]},"renderpass":[]})");
  std::vector<vitrine::Shader> extracted;
  auto r = run_dl_with(DownloadArgs{"Evil1", tmp / "out", false}, config(false), stand_ins(&extracted));
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(extracted.empty());
  EXPECT_FALSE(fs::exists(tmp / "cache" / "Evil1.json"));
}

TEST_F(ServiceCommands, DlOfARecordExtractionRefusesKeepsNothing) {
  svc.add_shader("Bad1", R"({"ver":"0.1","info":{"id":"Bad1","date":"1","viewed":0,"name":"x","username":"u","description":"","likes":0,"published":1,"flags":0,"tags":[]},"renderpass":[{"inputs":[],"outputs":[{"id":"4dfGRr","channel":0}],"code":"c","name":"a/b","description":"","type":"image"}]})");
  auto ops = shader_folder_ops();
  ASSERT_TRUE(ops.has_value());
  auto r = run_dl_with(DownloadArgs{"Bad1", tmp / "out", false}, config(false), *ops);
  ASSERT_FALSE(r.has_value());
  // Both the cache entry and the output folder are absent, so the extractability check runs before
  // either is written.
  EXPECT_EQ(r.error().text(), "pass name `a/b` cannot be used as a file name");
  EXPECT_FALSE(fs::exists(tmp / "cache" / "Bad1.json"));
  EXPECT_FALSE(fs::exists(tmp / "out"));
}

TEST_F(ServiceCommands, UlUploadsThenRefusesAnUnchangedFolder) {
  auto ops = stand_ins();
  ASSERT_TRUE(run_dl_with(DownloadArgs{"XsBXWt", tmp / "out", false}, config(true), ops).has_value());
  svc.clear_requests();
  fs::path folder = tmp / "out" / "XsBXWt-my_cool_shader";
  // From here the service accepts the same credentials as config(true).
  svc.set_login("me", "pw & more");

  // Right after dl the folder's record differs from the download (the date): it uploads.
  auto first = run_ul_with(UploadArgs{folder, false}, config(true), ops);
  ASSERT_TRUE(first.has_value()) << first.error().joined();
  EXPECT_EQ(paths(), (std::vector<std::string>{"GET /signin", "POST /signin", "POST /shadertoy"}));
  // Form encoding turns each space into '+' and the '&' into %26.
  EXPECT_EQ(svc.requests()[1].body, "user=me&password=pw+%26+more");
  EXPECT_NE(logs.find("[INFO ] logging in...\n[INFO ] saving shader on shadertoy...\n[INFO ] shader saved: " +
                      svc.origin() + "/view/XsBXWt\n"),
            std::string::npos)
      << logs;
  // The password must never reach the log.
  EXPECT_EQ(logs.find("pw & more"), std::string::npos);

  svc.clear_requests();
  auto second = run_ul_with(UploadArgs{folder, false}, config(true), ops);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().text(), "shader XsBXWt has no changes compared to cache. use -y to force upload");
  // The comparison comes before the login check.
  auto no_login = run_ul_with(UploadArgs{folder, false}, config(false), ops);
  EXPECT_EQ(no_login.error().text(), "shader XsBXWt has no changes compared to cache. use -y to force upload");
  EXPECT_TRUE(svc.requests().empty());

  // Forcing skips the comparison and makes the same sign-in pair and save as the first upload.
  auto forced = run_ul_with(UploadArgs{folder, true}, config(true), ops);
  ASSERT_TRUE(forced.has_value()) << forced.error().joined();
  EXPECT_EQ(svc.requests().size(), 3u);
}

TEST_F(ServiceCommands, UlWithoutLoginOrWithABadIdSendsNothing) {
  auto ops = stand_ins();
  fs::path folder = tmp / "mine";
  write_file(folder / "shader.json", record);
  auto r = run_ul_with(UploadArgs{folder, false}, config(false), ops);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(), "missing `shadertoy_login` in config file");

  // The first "XsBXWt" in the record is info.id, so six characters are replaced by "../x".
  write_file(folder / "shader.json", std::string(record).replace(record.find("XsBXWt"), 6, "../x"));
  auto bad = run_ul_with(UploadArgs{folder, false}, config(true), ops);
  ASSERT_FALSE(bad.has_value());
  // Checked after both calls: neither the missing login nor the bad id sent a request.
  EXPECT_TRUE(svc.requests().empty());
  EXPECT_FALSE(fs::exists(tmp / "cache"));
}

TEST_F(ServiceCommands, UlThatCreatesACopyMovesFolderAndCacheToTheNewId) {
  auto ops = stand_ins();
  fs::path folder = tmp / "mine";
  write_file(folder / "shader.json", std::string(record).replace(record.find("XsBXWt"), 6, "Unkn0wn"));
  // The service hands out NewId1 when it creates a shader, as it does for the unknown id Unkn0wn.
  svc.set_next_ids({"NewId1"});
  auto r = run_ul_with(UploadArgs{folder, false}, config(true), ops);
  ASSERT_TRUE(r.has_value()) << r.error().joined();
  EXPECT_NE(logs.find("shader created: " + svc.origin() + "/view/NewId1"), std::string::npos) << logs;
  auto cached = vitrine::parse_json_shader(read_file(tmp / "cache" / "NewId1.json"));
  ASSERT_TRUE(cached.has_value());
  EXPECT_EQ(cached->info.id, "NewId1");
  // The folder's record was rewritten to the new id, so later uploads compare against NewId1.json.
  EXPECT_EQ(ops.load(folder, false)->info.id, "NewId1");

  // The next upload of the unchanged folder is refused instead of creating another copy.
  svc.clear_requests();
  auto again = run_ul_with(UploadArgs{folder, false}, config(true), ops);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().text(), "shader NewId1 has no changes compared to cache. use -y to force upload");
  EXPECT_TRUE(svc.requests().empty());
}

TEST_F(ServiceCommands, NewCreatesDownloadsAndUnpacks) {
  std::vector<vitrine::Shader> extracted;
  svc.set_next_ids({"Fr3sh1"});
  auto r = run_new_with(NewShaderArgs{"My Shader", tmp / "out", false}, config(true), stand_ins(&extracted));
  ASSERT_TRUE(r.has_value()) << r.error().joined();
  EXPECT_EQ(paths(), (std::vector<std::string>{"GET /signin", "POST /signin", "POST /shadertoy", "POST /shadertoy"}));
  // Index 2 is the first POST /shadertoy, after the two sign-in requests; its form field u holds
  // the record sent to the service.
  auto sent = vitrine::read_json_shader(svc.requests()[2].form_value("u"));
  ASSERT_TRUE(sent.has_value()) << sent.error().joined();
  auto expected = new_shader_template("My Shader");
  expected.flags = vitrine::compute_flags(expected);
  EXPECT_EQ(*sent, expected);
  // Seven flags, all off, for the template's single pass.
  EXPECT_EQ(sent->flags.size(), 7u);
  for (auto [flag, on] : sent->flags) EXPECT_FALSE(on);
  // The template image code is 294 characters; the end-to-end test checks the same size for
  // Image.frag.
  EXPECT_EQ(expected.renderpass[0].code.size(), 294u);
  ASSERT_EQ(extracted.size(), 1u);
  EXPECT_EQ(extracted[0].info.id, "Fr3sh1");
  EXPECT_NE(logs.find("[INFO ] new shader created with id: Fr3sh1"), std::string::npos) << logs;
  EXPECT_FALSE(fs::exists(tmp / "cache" / "Fr3sh1.json"));  // new writes no cache entry
}

TEST_F(ServiceCommands, NewChecksLoginAndOutputFolderBeforeAnyRequest) {
  auto no_login = run_new_with(NewShaderArgs{"X", tmp / "out", false}, config(false), stand_ins());
  ASSERT_FALSE(no_login.has_value());
  EXPECT_EQ(no_login.error().text(), "missing `shadertoy_login` in config file");
  // A plain file where a folder would have to be, so the output folder cannot be made under it.
  write_file(tmp / "blocked", "a file");
  auto blocked = run_new_with(NewShaderArgs{"X", tmp / "blocked" / "out", false}, config(true), stand_ins());
  ASSERT_FALSE(blocked.has_value());
  // Neither the missing login nor the blocked output folder sent anything.
  EXPECT_TRUE(svc.requests().empty());
}

TEST_F(ServiceCommands, NewWithoutAnIdFromTheService) {
  // Every save answers with id "-1", so new gets no usable id back.
  svc.route("POST", "/shadertoy", [](const test::RecordedRequest&) {
    return Answer{200, {}, R"({"result":0,"id":"-1"})"};
  });
  auto r = run_new_with(NewShaderArgs{"X", tmp / "out", false}, config(true), stand_ins());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(), "expected id for new shader");
}

class Genproj : public ServiceCommands {
 protected:
  // Top-level arguments with only `in` set, standing for `-i` given before genproj; nullopt leaves
  // it unset.
  Args top(std::optional<std::string> in) {
    Args a;
    if (in) a.in = fs::path(*in);
    return a;
  }
};

TEST_F(Genproj, WritesTheTemplateForADownloadedShader) {
  auto r = run_genproj_with(top("XsBXWt"), GenProjectArgs{tmp / "proj", false}, stand_ins());
  ASSERT_TRUE(r.has_value()) << r.error().joined();
  ProjectTemplateValues v;
  v.name = "my_cool_shader";
  v.input = "XsBXWt";
  // The project is the template filled with the snaked shader name and the input exactly as given.
  EXPECT_EQ(read_file(tmp / "proj" / "project.ron"), project_template(v));
  EXPECT_FALSE(fs::exists(tmp / "cache"));  // the cache is neither read nor written
}

TEST_F(Genproj, RefusalsLeaveEverythingAsItWas) {
  auto ops = stand_ins();
  auto none = run_genproj_with(top(std::nullopt), GenProjectArgs{tmp / "p1", false}, ops);
  EXPECT_EQ(none.error().text(), "you must specify a shader with `-i <shader_id>` (before `genproj`)");
  write_file(tmp / "old" / "project.ron", "old");
  // A path to a project.ron is not taken as a shader and gets the same refusal as no -i at all.
  auto proj = run_genproj_with(top((tmp / "old" / "project.ron").string()), GenProjectArgs{tmp / "p1", false}, ops);
  EXPECT_EQ(proj.error().text(), "you must specify a shader with `-i <shader_id>` (before `genproj`)");
  EXPECT_FALSE(fs::exists(tmp / "p1"));

  auto exists = run_genproj_with(top("XsBXWt"), GenProjectArgs{tmp / "old", false}, ops);
  EXPECT_EQ(exists.error().text(), "project folder exists. use -y to overwrite");
  // With -y and an unknown id, fetching fails before the existing folder is touched, so the old
  // project.ron survives.
  auto unknown = run_genproj_with(top("N0tThere"), GenProjectArgs{tmp / "old", true}, ops);
  EXPECT_EQ(unknown.error().text(), "fetch_shader(N0tThere)");
  EXPECT_EQ(read_file(tmp / "old" / "project.ron"), "old");
}

TEST_F(Genproj, OverwriteReplacesOnlyProjectFolders) {
  auto ops = stand_ins();
  write_file(tmp / "old" / "project.ron", "old");
  write_file(tmp / "old" / "other.txt", "x");
  // A folder holding project.ron is replaced whole, so unrelated files in it go as well.
  ASSERT_TRUE(run_genproj_with(top("XsBXWt"), GenProjectArgs{tmp / "old", true}, ops).has_value());
  EXPECT_FALSE(fs::exists(tmp / "old" / "other.txt"));
  EXPECT_NE(read_file(tmp / "old" / "project.ron"), "old");

  write_file(tmp / "notproj" / "keep.txt", "keep");
  write_file(tmp / "afile", "keep");
  // A folder without project.ron and a plain file are refused even with -y, and keep their
  // content.
  for (const fs::path& p : {tmp / "notproj", tmp / "afile"}) {
    auto r = run_genproj_with(top("XsBXWt"), GenProjectArgs{p, true}, ops);
    EXPECT_FALSE(r.has_value()) << p;
  }
  EXPECT_EQ(read_file(tmp / "notproj" / "keep.txt"), "keep");
  EXPECT_EQ(read_file(tmp / "afile"), "keep");

  // The working folder (and its ancestors) is never replaced, even holding project.ron.
  write_file(tmp / "here" / "project.ron", "mine");
  write_file(tmp / "here" / "keep.txt", "keep");
  // The working folder is restored before any check, so no later code runs inside tmp/here.
  fs::path before = fs::current_path();
  fs::current_path(tmp / "here");
  auto cwd = run_genproj_with(top("XsBXWt"), GenProjectArgs{".", true}, ops);
  auto parent = run_genproj_with(top("XsBXWt"), GenProjectArgs{"..", true}, ops);
  fs::current_path(before);
  EXPECT_FALSE(cwd.has_value());
  EXPECT_FALSE(parent.has_value());
  EXPECT_EQ(read_file(tmp / "here" / "keep.txt"), "keep");
}

}  // namespace
}  // namespace lum::cli
