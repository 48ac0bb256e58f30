/*
 * Tests the lookup of the roaming app data folder and of the running executable's path under
 * controlled environment variables. EnvVar saves a variable's prior value, sets or clears it, and
 * restores it in its destructor, so each case sees a known environment and the process is left as
 * found. Objects are destroyed in reverse order, so a per-case XDG_DATA_HOME override is undone
 * before the outer HOME one.
 */
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "src/platform/known_folders.hpp"

namespace lum::platform {
namespace {

// Sets or clears an environment variable for one scope.
class EnvVar {
 public:
  EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    // The getenv pointer is copied at once because a later setenv may invalidate it.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvVar() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // The name is not copied, so the caller's string must outlive the object; string literals are
  // used here.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(KnownFolders, RoamingAppData) {
  struct Case {
    std::optional<std::string> xdg;
    std::string want;
  };
  // Only an absolute, non-empty XDG_DATA_HOME is taken as is; unset, empty or relative values fall
  // back to HOME plus .local/share.
  const Case cases[] = {
      {"/data/xdg", "/data/xdg"},
      {std::nullopt, "/home/someone/.local/share"},
      {"", "/home/someone/.local/share"},
      {"relative/xdg", "/home/someone/.local/share"},
  };
  EnvVar home("HOME", "/home/someone");
  for (const auto& c : cases) {
    // Declared inside the loop, so each case's value is undone before the next case starts.
    EnvVar xdg("XDG_DATA_HOME", c.xdg);
    EXPECT_EQ(roaming_app_data(), std::filesystem::path(c.want)) << c.xdg.value_or("(unset)");
  }
}

// With both variables cleared, the result must still be an absolute path whose last component is
// "share".
TEST(KnownFolders, WithoutHomeVariableUsesTheUserDatabase) {
  EnvVar xdg("XDG_DATA_HOME", std::nullopt);
  EnvVar home("HOME", std::nullopt);
  auto p = roaming_app_data();
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->is_absolute());
  EXPECT_EQ(p->filename(), "share");
}

TEST(KnownFolders, ExecutablePathIsThisTest) {
  auto p = executable_path();
  // gtest evaluates the streamed message only when the assertion fails, so error() is read only on
  // a failed result.
  ASSERT_TRUE(p) << p.error().joined();
  EXPECT_EQ(p->filename(), "platform_tests");
  EXPECT_TRUE(std::filesystem::is_regular_file(*p));
}

}  // namespace
}  // namespace lum::platform
