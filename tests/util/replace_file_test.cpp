#include "src/util/replace_file.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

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

// Files may not grow past `limit` bytes while it lives; writes past it fail with EFBIG.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = old_;
    lower.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  sighandler_t old_handler_{};
};

TEST(ReplaceFile, CreatesAndReplaces) {
  test::TempDir dir;
  ASSERT_TRUE(replace_file(dir / "a.ron", "first"));
  EXPECT_EQ(test::read_file(dir / "a.ron"), "first");

  fs::permissions(dir / "a.ron", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(replace_file(dir / "a.ron", "second"));
  EXPECT_EQ(test::read_file(dir / "a.ron"), "second");
  EXPECT_EQ(fs::status(dir / "a.ron").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.ron"});

  EXPECT_EQ(replace_file(dir / "missing" / "a.ron", "x").error().text(), "No such file or directory");
}

TEST(ReplaceFile, FailedWriteKeepsTheOldFile) {
  test::TempDir dir;
  const std::string old(100, 'o');
  test::write_file(dir / "shader.ron", old);
  {
    FileSizeLimit limit(1000);
    auto r = replace_file(dir / "shader.ron", std::string(5000, 'n'));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "File too large");
  }
  EXPECT_EQ(test::read_file(dir / "shader.ron"), old);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"shader.ron"});
}

}  // namespace
}  // namespace lum
