// `lumo pkg` run as a user would: a shader folder packed into one JSON file.
#include <gtest/gtest.h>

#include "src/asset/extract.hpp"
#include "src/asset/load_path.hpp"
#include "src/platform/process.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/vitrine/records_fixture.hpp"
#include "vitrine/json_reader.hpp"

namespace lum::cli {
namespace {

namespace fs = std::filesystem;
using lum::test::read_file;
using lum::test::write_file;

// Each test gets a fresh temporary folder holding the extracted multipass shader; folder_ is
// relative and resolves there because lumo runs with tmp_ as its working folder.
class Pkg : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(asset::extract_shader(vitrine::test::multipass_shader(), tmp_ / "extracted_shaders", false));
  }
  // lumo in the temporary folder, with its own home and the default log level.
  platform::Output pkg(std::vector<std::string> args) {
    // env -u drops LUM_LOG and LUM_LOG_STYLE so that the default level applies, which the [INFO ]
    // line checks depend on; HOME and XDG_DATA_HOME point into tmp_ so the run never reaches the
    // user's own data.
    std::vector<std::string> argv{"env", "-u", "LUM_LOG", "-u", "LUM_LOG_STYLE",
                                  "HOME=" + tmp_.path().string(), "XDG_DATA_HOME=" + (tmp_ / "data").string(),
                                  std::string(LUM_BINARY_DIR) + "/lumo", "pkg"};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::SpawnOptions opts;
    opts.cwd = tmp_.path();
    auto r = platform::run_capture(argv, opts);
    // When spawning fails, a default Output is returned instead of dereferencing the empty result,
    // so the test goes on to its later checks.
    EXPECT_TRUE(r) << r.error().joined();
    return r ? *r : platform::Output{};
  }
  lum::test::TempDir tmp_;
  const std::string folder_ = "extracted_shaders/Xt3cWn-glass_tunnel_v2";
};

TEST_F(Pkg, PacksAFolderAndRefusesToOverwrite) {
  auto first = pkg({folder_});
  EXPECT_EQ(first.status.code, 0) << first.err;
  // The passes are read as Common, Buffer A, Image; the file names keep the space in "Buffer A".
  for (std::string_view pass : {"Common", "Buffer A", "Image"})
    EXPECT_NE(first.err.find(fmt::format("[INFO ] reading pass file {}/{}.frag\n", folder_, pass)), std::string::npos)
        << first.err;
  // With no output given, the package is named after the folder's last component plus .json and
  // written to the working folder.
  EXPECT_NE(first.err.find("[INFO ] writing shader json to file Xt3cWn-glass_tunnel_v2.json\n"), std::string::npos)
      << first.err;

  const fs::path package = tmp_ / "Xt3cWn-glass_tunnel_v2.json";
  const std::string text = read_file(package);
  EXPECT_TRUE(text.starts_with("{\n  \"ver\": \"0.1\",\n")) << text.substr(0, 40);
  // The text starts with the ver field in two-space indentation and has no final newline, so later
  // comparisons are byte for byte.
  EXPECT_TRUE(text.ends_with("\n}"));  // no final line break
  auto shader = vitrine::read_json_shader(text);
  ASSERT_TRUE(shader) << shader.error().joined();
  EXPECT_EQ(shader->info.date, "1358124981");
  EXPECT_EQ(shader->info.username, "None");
  EXPECT_EQ(shader->info.published, 2);
  EXPECT_EQ(shader->flags, vitrine::test::multipass_shader().flags);
  ASSERT_EQ(shader->renderpass.size(), 3u);
  EXPECT_EQ(shader->renderpass[0].name, "Common");
  EXPECT_EQ(shader->renderpass[1].name, "Buffer A");
  EXPECT_EQ(shader->renderpass[2].name, "Image");
  // The packed JSON must read back equal to the shader loaded straight from the folder.
  EXPECT_EQ(*shader, *asset::load_shader(tmp_ / folder_, false));

  write_file(package, "mine");
  auto again = pkg({folder_});
  EXPECT_EQ(again.status.code, 1);
  EXPECT_NE(again.err.find("Error: shader json file exists. use -y to overwrite"), std::string::npos) << again.err;
  EXPECT_EQ(read_file(package), "mine");

  // With -y the file is rewritten to exactly the first run's text, so packing gives the same bytes
  // each time.
  auto forced = pkg({folder_, "-y"});
  EXPECT_EQ(forced.status.code, 0) << forced.err;
  EXPECT_EQ(read_file(package), text);
}

TEST_F(Pkg, OutputPathGetsTheJsonExtension) {
  // The extension of a given output path is replaced or added: out becomes out.json and shader.txt
  // becomes shader.json, and the given name itself is never created.
  for (auto [given, written] : {std::pair{"out", "out.json"}, std::pair{"shader.txt", "shader.json"}}) {
    auto r = pkg({folder_, given});
    EXPECT_EQ(r.status.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(tmp_ / written)) << written;
    EXPECT_FALSE(fs::exists(tmp_ / given)) << given;
  }
  // A package read back packs to the same text.
  auto repack = pkg({"out.json", "again"});
  EXPECT_EQ(repack.status.code, 0) << repack.err;
  EXPECT_EQ(read_file(tmp_ / "again.json"), read_file(tmp_ / "out.json"));
}

// A folder that cannot be read whole is refused, and no package is written.
TEST_F(Pkg, RefusesAFolderItCannotReadWhole) {
  const fs::path folder = tmp_ / folder_;
  // The error names the pass as BufferA, its record name, while its file is "Buffer A.frag".
  fs::remove(folder / "Buffer A.frag");
  auto missing = pkg({folder_, "out"});
  EXPECT_EQ(missing.status.code, 1);
  EXPECT_NE(missing.err.find("Error: pass BufferA of `" + folder_ + "/shader.ron` has no file: `" + folder_ +
                             "/Buffer A.frag` is missing"),
            std::string::npos)
      << missing.err;

  fs::remove(folder / "shader.ron");
  // Reading /dev/zero would never end; pkg must refuse the link as not a regular file before
  // reading from it.
  fs::create_symlink("/dev/zero", folder / "shader.ron");
  auto endless = pkg({folder_, "out"});
  EXPECT_EQ(endless.status.code, 1);
  EXPECT_NE(endless.err.find("Error: failed to load shader metadata from `" + folder_ + "/shader.ron`\n\nCaused by:\n    " +
                             folder_ + "/shader.ron is not a regular file"),
            std::string::npos)
      << endless.err;
  // Neither refusal writes out.json.
  EXPECT_FALSE(fs::exists(tmp_ / "out.json"));
}

TEST_F(Pkg, RecordIdsFromOutsideMustBePlainNames) {
  auto r = pkg({folder_, "good"});
  ASSERT_EQ(r.status.code, 0) << r.err;
  std::string json = read_file(tmp_ / "good.json");
  // The 8 characters replaced are "Xt3cWn" with its quotes, so the record id becomes a relative
  // path.
  json.replace(json.find("\"Xt3cWn\""), 8, "\"../../x\"");
  write_file(tmp_ / "evil.json", json);
  auto refused = pkg({"evil.json"});
  EXPECT_EQ(refused.status.code, 1);
  EXPECT_NE(refused.err.find("invalid shader id `../../x`"), std::string::npos) << refused.err;
  // Checks that nothing was written two folders above tmp_, where a path built from that id would
  // have led.
  EXPECT_FALSE(fs::exists(tmp_.path().parent_path().parent_path() / "x-glass_tunnel_v2.json"));

  // An argument that is neither an existing folder nor a file ends with "shader not found".
  auto missing = pkg({"nowhere"});
  EXPECT_EQ(missing.status.code, 1);
  EXPECT_NE(missing.err.find("Error: shader not found: nowhere"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace lum::cli
