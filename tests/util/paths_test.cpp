/*
 * Checks two path helpers. append_to_file_stem puts a suffix before the last extension.
 * free_file_path picks the first name of the form "stem (n).ext" that is not taken. Each
 * free_file_path case gets its own numbered subfolder of one TempDir, so files planted for one
 * case never affect another.
 */
#include <gtest/gtest.h>

#include "src/util/paths.hpp"
#include "tests/support/temp_dir.hpp"

namespace lum {
namespace {

namespace fs = std::filesystem;

TEST(AppendToFileStem, Names) {
  struct Case {
    fs::path in;
    std::string suffix;
    fs::path want;
  };
  // Only the last dot starts the extension. A leading dot counts as an extension with an empty
  // stem, and a trailing slash is dropped from the result.
  const Case cases[] = {
      {"/videos/clip.mp4", "_final", "/videos/clip_final.mp4"},
      {"clip", "_final", "clip_final"},
      {"archive.tar.gz", "_360", "archive.tar_360.gz"},
      {"name.", "_final", "name_final."},
      {".mp4", "_final", "_final.mp4"},
      {"dir.v2/clip", "_final", "dir.v2/clip_final"},
      {"rel/dir/rec.mp4", " (3)", "rel/dir/rec (3).mp4"},
      {"dir/clip.mp4/", "_360", "dir/clip_360.mp4"},
      {"a b/My Clip.MOV", "_360", "a b/My Clip_360.MOV"},
      // No file name: the suffix becomes one, nothing breaks.
      {"/", "_360", "/_360"},
      {"dir/..", "_360", "dir/../_360"},
  };
  for (const auto& c : cases) EXPECT_EQ(append_to_file_stem(c.in, c.suffix), c.want) << c.in;
}

TEST(FreeFilePath, NumbersFromTheWantedName) {
  test::TempDir dir;
  struct Case {
    std::vector<std::string> present;  // files, or folders when ending in "/"
    std::string wanted;
    std::string want;
  };
  // rec (1).mp4 alone leaves rec.mp4 free, and with rec (2).mp4 taken the search stops at the gap
  // (1): numbering counts up from 1 and stops at the first unused name. A folder takes up its name
  // just as a file does.
  const Case cases[] = {
      {{}, "rec.mp4", "rec.mp4"},
      {{"rec.mp4", "rec (1).mp4"}, "rec.mp4", "rec (2).mp4"},
      {{"rec (1).mp4"}, "rec.mp4", "rec.mp4"},
      {{"screenshot.jpg/"}, "screenshot.jpg", "screenshot (1).jpg"},
      {{"clip", "clip (1)"}, "clip", "clip (2)"},
      {{"rec.mp4", "rec (2).mp4"}, "rec.mp4", "rec (1).mp4"},
  };
  int i = 0;
  for (const auto& c : cases) {
    const fs::path base = dir / std::to_string(i++);
    fs::create_directories(base);
    for (const auto& p : c.present) {
      if (p.ends_with('/')) {
        fs::create_directories(base / p);
      } else {
        test::write_file(base / p, "x");
      }
    }
    EXPECT_EQ(free_file_path(base / c.wanted), base / c.want) << c.wanted;
  }
}

TEST(FreeFilePath, CreatesNothingAndRestartsEachCall) {
  test::TempDir dir;
  test::write_file(dir / "rec.mp4", "x");
  EXPECT_EQ(free_file_path(dir / "rec.mp4"), dir / "rec (1).mp4");
  EXPECT_EQ(free_file_path(dir / "rec.mp4"), dir / "rec (1).mp4");
  EXPECT_FALSE(fs::exists(dir / "rec (1).mp4"));
  // A dangling link cannot be followed: its name counts as free.
  fs::create_symlink(dir / "gone", dir / "link.mp4");
  EXPECT_EQ(free_file_path(dir / "link.mp4"), dir / "link.mp4");
}

}  // namespace
}  // namespace lum
