// Real records: the fake service serves the exported shader records as download
// answers; each goes through dl (cache entry and shader folder) and back through pkg.
#include <gtest/gtest.h>

#include "src/asset/load_path.hpp"
#include "src/cli/commands.hpp"
#include "src/cli/genproj_text.hpp"
#include "src/util/log.hpp"
#include "tests/support/service/fake_service.hpp"
#include "tests/support/temp_dir.hpp"
#include "vitrine/json_reader.hpp"

namespace lum::cli {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

test::FakeService& svc = test::process_service();

TEST(DlFixtures, EveryRecordDownloadsUnpacksAndPacksBack) {
  fs::path fixtures = test::fixtures_dir();
  if (fixtures.empty()) GTEST_SKIP() << "the shared shader fixtures are not beside the checkout";
  svc.reset();
  auto ids = svc.add_shader_folder(fixtures);
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(fixtures)) files += e.path().extension() == ".json";
  ASSERT_EQ(ids.size(), files);  // every record names its id
  TempDir tmp;
  write_file(tmp / "Lumatrope.ron", "(cache_folder: " + ron_quoted((tmp / "cache").string()) + ")");
  std::string logs;
  std::size_t refused = 0, round_trips = 0;
  log::set_capture(&logs);
  for (const auto& id : ids) {
    SCOPED_TRACE(id);
    auto dl = run_dl(DownloadArgs{id, tmp / "out", false}, tmp / "Lumatrope.ron");
    auto original = vitrine::parse_json_shader("[" + *svc.shader(id) + "]");
    if (!original) {
      // Records in the service's older export layout are refused by the reader: dl fails
      // cleanly with the reader's error and leaves nothing behind.
      ASSERT_FALSE(dl.has_value());
      EXPECT_EQ(dl.error().text(), "fetch_shader(" + id + ")");
      EXPECT_FALSE(fs::exists(tmp / "cache" / (id + ".json")));
      ++refused;
      continue;
    }
    if (!dl) {
      // A record the folder conversion refuses (an unknown output id, say) is neither
      // cached nor unpacked.
      EXPECT_FALSE(fs::exists(tmp / "cache" / (id + ".json")));
      ++refused;
      continue;
    }
    auto cached = vitrine::parse_json_shader(read_file(tmp / "cache" / (id + ".json")));
    ASSERT_TRUE(cached.has_value()) << cached.error().joined();
    EXPECT_EQ(*cached, *original);
    ++round_trips;

    fs::path folder;
    for (const auto& e : fs::directory_iterator(tmp / "out"))
      if (e.path().filename().string().starts_with(id + "-")) folder = e.path();
    ASSERT_FALSE(folder.empty());
    fs::path json = tmp / "pkg" / (id + ".json");
    fs::create_directories(json.parent_path());
    auto pkg = run_pkg(PackageArgs{folder, json, false});
    ASSERT_TRUE(pkg.has_value()) << pkg.error().joined();
    auto from_folder = asset::load_shader(folder, false);
    auto from_json = asset::load_shader(json, false);
    ASSERT_TRUE(from_folder.has_value()) << from_folder.error().joined();
    ASSERT_TRUE(from_json.has_value()) << from_json.error().joined();
    EXPECT_EQ(*from_json, *from_folder);
    EXPECT_EQ(from_json->info.id, original->info.id);
    EXPECT_EQ(from_json->info.name, original->info.name);
    EXPECT_EQ(from_json->renderpass.size(), original->renderpass.size());
  }
  log::set_capture(nullptr);
  EXPECT_EQ(svc.requests().size(), ids.size());
  std::printf("fixtures: %zu round-tripped, %zu refused by the reader\n", round_trips, refused);
  if (round_trips > 0) {
    EXPECT_NE(logs.find("to package for import, run `lumo pkg"), std::string::npos);
  }
}

}  // namespace
}  // namespace lum::cli
