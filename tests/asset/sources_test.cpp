// Local shader folders and the project's shader sources, in a temporary working folder.
#include <gtest/gtest.h>

#include "src/asset/extract.hpp"
#include "src/asset/overrides.hpp"
#include "src/asset/sources.hpp"
#include "tests/support/temp_dir.hpp"

namespace lum::asset {
namespace {

namespace fs = std::filesystem;

class Sources : public ::testing::Test {
 protected:
  Sources() : before_(fs::current_path()) { fs::current_path(dir_.path()); }
  ~Sources() override { fs::current_path(before_); }

  // A shader folder "extracted_shaders/<folder>" holding a record with this id.
  void local_folder(const std::string& folder, const std::string& id, const std::string& name) {
    vitrine::Shader s;
    s.ver = "0.1";
    s.info.id = id;
    s.info.name = name;
    s.renderpass = {{vitrine::PassType::Image, "Image", "", {}, {{"4dfGRr", 0}}, "void mainImage() {}\n", {}}};
    ASSERT_TRUE(extract_shader(s, "tmp_out", false));
    fs::create_directories("extracted_shaders");
    fs::rename(fs::directory_iterator("tmp_out")->path(), fs::path("extracted_shaders") / folder);
    fs::remove_all("tmp_out");
  }

  test::TempDir dir_;
  fs::path before_;
};

TEST_F(Sources, LocalFoldersByIdTheLaterOneWins) {
  local_folder("abc123-one", "abc123", "One");
  local_folder("abc123-two", "abc123", "Two");
  local_folder("zz9-other", "zz9", "Other");
  // No hyphen: never read, whatever it holds.
  test::write_file("extracted_shaders/plain/shader.ron", "not ron at all");
  // A folder named shader.ron in a hyphenated folder is no match.
  fs::create_directories("extracted_shaders/x-y/shader.ron");

  const auto local = collect_local_shaders();
  ASSERT_TRUE(local) << local.error().joined();
  ASSERT_EQ(local->size(), 2u);
  EXPECT_EQ(local->at("abc123").shader.info.name, "Two");
  EXPECT_EQ(local->at("abc123").folder, "extracted_shaders/abc123-two");
  EXPECT_EQ(local->at("zz9").folder, "extracted_shaders/zz9-other");

  // A broken folder stops every collection, used or not.
  test::write_file("extracted_shaders/bad-one/shader.ron", "(");
  EXPECT_FALSE(collect_local_shaders());
}

TEST_F(Sources, NoExtractedFoldersGiveNothing) {
  const auto local = collect_local_shaders();
  ASSERT_TRUE(local);
  EXPECT_TRUE(local->empty());
}

TEST_F(Sources, IdsAndPathsOfAProject) {
  fs::create_directories("shaders/mine");
  local_folder("abc123-local", "abc123", "Local");
  const std::map<std::string, std::string> aliases = {
      {"a_mine", "shaders/mine"}, {"b_url", "https://www.shadertoy.com/view/XsX3Rn/"}, {"c_alias", "b_url"}};
  const std::vector<std::string> layers = {"a_mine", "Md23DV", "Md23DV", "shaders/mine"};
  const auto s = shaders_from_shadertoy_and_disk(aliases, layers);
  ASSERT_TRUE(s) << s.error().joined();
  // Map values first (c_alias's value is itself an alias and is replaced once), then
  // the layers, each use counted; local folders come last.
  EXPECT_EQ(s->shader_ids, (std::vector<std::string>{"XsX3Rn", "XsX3Rn", "Md23DV", "Md23DV"}));
  EXPECT_EQ(s->shader_paths, (std::vector<fs::path>{"shaders/mine", "shaders/mine", "shaders/mine",
                                                    "extracted_shaders/abc123-local"}));

  const std::vector<std::string> bad = {"not-an-id"};
  const auto e = shaders_from_shadertoy_and_disk({}, bad);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().chain(), (std::vector<std::string>{"shaders_from_shadertoy_and_disk",
                                                         "invalid shader id/url or non-existent path: not-an-id"}));
}

}  // namespace
}  // namespace lum::asset
