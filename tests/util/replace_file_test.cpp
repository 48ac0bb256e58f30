/*
 * Checks replace_file, which writes a whole file under a name. The tests show that new content
 * appears, an existing file's mode is kept, a symlink at the name becomes a regular file, and a
 * failed write leaves the old content in place. names_in lists a folder's entries in sorted order,
 * so tests can assert that nothing else is left beside the target.
 */
#include "src/util/replace_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "tests/support/file_size_limit.hpp"
#include "tests/support/temp_dir.hpp"

namespace lum {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ReplaceFile, CreatesAndReplaces) {
  test::TempDir dir;
  ASSERT_TRUE(replace_file(dir / "a.ron", "first"));
  EXPECT_EQ(test::read_file(dir / "a.ron"), "first");

  // Mode 0600 is set before the second write so the check below can tell a kept mode from a fresh
  // default.
  fs::permissions(dir / "a.ron", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(replace_file(dir / "a.ron", "second"));
  EXPECT_EQ(test::read_file(dir / "a.ron"), "second");
  EXPECT_EQ(fs::status(dir / "a.ron").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.ron"});

  // The error text is the bare system message, with no path in it.
  EXPECT_EQ(replace_file(dir / "missing" / "a.ron", "x").error().text(), "No such file or directory");
}

TEST(ReplaceFile, ALinkAtTheNameIsReplacedNotWrittenThrough) {
  test::TempDir dir;
  test::write_file(dir / "target", "precious");
  // The target gets owner execute so the check below can show the new file did not take the
  // target's mode.
  fs::permissions(dir / "target", fs::perms::owner_all);
  fs::create_symlink(dir / "target", dir / "a.ron");
  ASSERT_TRUE(replace_file(dir / "a.ron", "new"));
  EXPECT_FALSE(fs::is_symlink(dir / "a.ron"));
  EXPECT_EQ(test::read_file(dir / "a.ron"), "new");
  EXPECT_EQ(test::read_file(dir / "target"), "precious");
  // The mode is ours, not the target's.
  EXPECT_EQ(fs::status(dir / "a.ron").permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST(ReplaceFile, FailedWriteKeepsTheOldFile) {
  test::TempDir dir;
  const std::string old(100, 'o');
  test::write_file(dir / "shader.ron", old);
  {
    // The limit lies between the old 100 bytes and the new 5000, so only the new write fails; the
    // limit is lifted when the block ends.
    test::FileSizeLimit limit(1000);
    auto r = replace_file(dir / "shader.ron", std::string(5000, 'n'));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "File too large");
  }
  EXPECT_EQ(test::read_file(dir / "shader.ron"), old);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"shader.ron"});
}

}  // namespace
}  // namespace lum
