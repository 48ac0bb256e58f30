/*
 * Tests the corrow folder helpers with a local fixture. It works in the temporary folder itself
 * and overrides only XDG_DATA_HOME. persistent_path must return a path inside
 * XDG_DATA_HOME/Lumatrope/data, create that folder and nothing else, and end the process with code
 * 101 when the folder cannot be made. exe_dir must be the absolute folder of this test binary.
 * find_file_in_ancestors walks from the start upward as text and stops at the root for absolute
 * starts or at the working folder for relative ones.
 */
#include <unistd.h>

#include <cstdlib>
#include <gtest/gtest.h>

#include "corrow/folders.hpp"
#include "tests/support/temp_dir.hpp"

namespace lum::corrow {
namespace {

namespace fs = std::filesystem;

// Runs a test in a fresh working folder with its own XDG data folder.
class Isolated : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    fs::current_path(dir_.path());
    // The old value is stored only when set, so TearDown can unset it instead of leaving an empty
    // value.
    if (const char* x = std::getenv("XDG_DATA_HOME")) old_xdg_ = x;
    setenv("XDG_DATA_HOME", (dir_ / "xdg").c_str(), 1);
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    if (old_xdg_) {
      setenv("XDG_DATA_HOME", old_xdg_->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }
  test::TempDir dir_;
  fs::path old_cwd_;
  std::optional<std::string> old_xdg_;
};

using PersistentPath = Isolated;

TEST_F(PersistentPath, CreatesTheDataFolderOnly) {
  const fs::path data = dir_ / "xdg" / "Lumatrope" / "data";
  // Nothing exists under xdg before the first call, so the folder seen afterwards was made by
  // persistent_path.
  EXPECT_FALSE(fs::exists(dir_ / "xdg"));
  EXPECT_EQ(persistent_path("window.ron"), data / "window.ron");
  EXPECT_TRUE(fs::is_directory(data));
  // Only the folder is created. The named file is never made.
  EXPECT_FALSE(fs::exists(data / "window.ron"));
  // Again: the same path, nothing else made.
  EXPECT_EQ(persistent_path("window.ron"), data / "window.ron");
  // Other names join the same folder without being created, dot files included.
  EXPECT_EQ(persistent_path(".cache"), data / ".cache");
  EXPECT_FALSE(fs::exists(data / ".cache"));
}

TEST_F(PersistentPath, AFileNamedDataPassesTheExistenceTest) {
  test::write_file(dir_ / "xdg" / "Lumatrope" / "data", "not a folder");
  // Only existence is checked, so a regular file in the folder's place is accepted and left as it
  // is.
  EXPECT_EQ(persistent_path("window.ron"), dir_ / "xdg" / "Lumatrope" / "data" / "window.ron");
  EXPECT_TRUE(fs::is_regular_file(dir_ / "xdg" / "Lumatrope" / "data"));
}

TEST_F(PersistentPath, StopsWhenTheFolderCannotBeMade) {
  test::write_file(dir_ / "xdg" / "Lumatrope", "a file where a folder belongs");
  const std::string want = "persistent_path: " + (dir_ / "xdg" / "Lumatrope" / "data").string();
  // EXPECT_EXIT runs the call in a child process. The expected exit code is 101, and the stderr
  // text must match the message naming the data folder.
  EXPECT_EXIT(persistent_path("window.ron"), ::testing::ExitedWithCode(101), want);
}

TEST(ExeDir, IsTheFolderOfThisTest) {
  const fs::path dir = exe_dir();
  EXPECT_TRUE(dir.is_absolute());
  // corrow_tests is this test's own binary, so its folder is exactly exe_dir.
  EXPECT_TRUE(fs::is_regular_file(dir / "corrow_tests"));
}

using FindInAncestors = Isolated;

TEST_F(FindInAncestors, NearestFolderWins) {
  const fs::path start = dir_ / "a" / "b" / "c";
  fs::create_directories(start);
  test::write_file(dir_ / "a" / "Lumatrope.ron", "");
  // The search begins in the start folder itself and then moves upward, so the file in a is found
  // until one appears in c.
  EXPECT_EQ(find_file_in_ancestors(start, "Lumatrope.ron").value(), dir_ / "a" / "Lumatrope.ron");
  test::write_file(start / "Lumatrope.ron", "");
  EXPECT_EQ(find_file_in_ancestors(start, "Lumatrope.ron").value(), start / "Lumatrope.ron");
  // Trailing separators make no difference.
  EXPECT_EQ(find_file_in_ancestors(start.string() + "/", "Lumatrope.ron").value(),
            start / "Lumatrope.ron");
}

TEST_F(FindInAncestors, AFolderOfThatNameCounts) {
  fs::create_directories(dir_ / "x" / "Lumatrope.ron");
  fs::create_directories(dir_ / "x" / "y");
  // A folder with the searched name counts as found, just like a file.
  EXPECT_EQ(find_file_in_ancestors(dir_ / "x" / "y", "Lumatrope.ron").value(),
            dir_ / "x" / "Lumatrope.ron");
}

TEST_F(FindInAncestors, WalksUpToTheRoot) {
  // Nothing below the root holds "proc", so the walk must reach "/" itself.
  fs::create_directories(dir_ / "deep" / "er");
  // The result is "/proc" itself, showing that the root folder is checked too.
  EXPECT_EQ(find_file_in_ancestors(dir_ / "deep" / "er", "proc").value(), fs::path("/proc"));

  const auto miss = find_file_in_ancestors(dir_ / "deep" / "er", "lum-nothing-here.ron");
  ASSERT_FALSE(miss);
  // The miss message names the start path as it was given.
  EXPECT_EQ(miss.error().joined(), "file lum-nothing-here.ron not found in ancestors of " +
                                       (dir_ / "deep" / "er").string());
}

TEST_F(FindInAncestors, RelativeStartEndsWithTheWorkingFolder) {
  fs::create_directories("a/b");
  test::write_file("Lumatrope.ron", "");
  // A relative start gives relative results. Reaching the working folder returns the bare name.
  EXPECT_EQ(find_file_in_ancestors("a/b", "Lumatrope.ron").value(), fs::path("Lumatrope.ron"));
  test::write_file("a/Lumatrope.ron", "");
  EXPECT_EQ(find_file_in_ancestors("a/b", "Lumatrope.ron").value(), fs::path("a/Lumatrope.ron"));

  // A relative miss stops after the working folder (above it lies "/proc").
  const auto miss = find_file_in_ancestors("a/b", "proc");
  ASSERT_FALSE(miss);
  // The relative walk ends at the working folder, so /proc above it is never seen.
  EXPECT_EQ(miss.error().joined(), "file proc not found in ancestors of a/b");
}

TEST_F(FindInAncestors, DotDotIsWalkedAsText) {
  // "a/b/../c" visits a/b/../c, a/b/.., a/b, a: a resolving walk would skip a/b.
  fs::create_directories("a/b");
  fs::create_directories("a/c");
  test::write_file("a/b/Lumatrope.ron", "");
  // The walk strips one component at a time without resolving "..": a/b/../c, then a/b/.., then
  // a/b, where the file is found.
  EXPECT_EQ(find_file_in_ancestors("a/b/../c", "Lumatrope.ron").value(),
            fs::path("a/b/Lumatrope.ron"));
}

}  // namespace
}  // namespace lum::corrow
