/*
 * Checks the text of error reports built from context chains, the LUM_TRY macros that pass errors
 * up to the caller, and that panics print their message and end the process with a failing status.
 */
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "src/util/error.hpp"

namespace lum {
namespace {

TEST(ErrorReport, FormatsCauses) {
  struct Case {
    Error err;
    std::string want;
  };
  // With one cause, the cause is indented under "Caused by:". With two or more, each cause is
  // numbered from 0, outermost first, and continuation lines line up under the text that follows
  // the number.
  const Case cases[] = {
      {Error("boom"), "Error: boom\n"},
      {Error("inner").context("outer"), "Error: outer\n\nCaused by:\n    inner\n"},
      {Error("line1\nline2").context("outer"), "Error: outer\n\nCaused by:\n    line1\n    line2\n"},
      {Error("c").context("b").context("a"),
       "Error: a\n\nCaused by:\n    0: b\n    1: c\n"},
      {Error("x\ny").context("b").context("a"),
       "Error: a\n\nCaused by:\n    0: b\n    1: x\n       y\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_error_report(c.err), c.want);
}

Result<int> half(int v) {
  if (v % 2) return failf("odd value {}", v);
  return v / 2;
}

Result<int> quarter(int v) {
  // For 3, the first half() fails and gains the half(3) context. For 6, half(6) gives 3 and the
  // second call fails with no context added, so only "odd value 3" remains.
  int h = LUM_TRY_CTX(half(v), fmt::format("half({})", v));
  return LUM_TRY(half(h));
}

TEST(ErrorReport, TryPropagatesWithContext) {
  EXPECT_EQ(quarter(8).value(), 2);
  auto e = quarter(3);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().joined(), "half(3): odd value 3");
  EXPECT_EQ(quarter(6).error().joined(), "odd value 3");
}

TEST(PanicWithError, WritesTheChainOnOneLineAndFails) {
  // EXPECT_EXIT runs the statement in a child process; the predicate accepts a normal exit with
  // any nonzero status, and the pattern is matched against the child's stderr.
  const auto failed = [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; };
  EXPECT_EXIT(panic_with_error(Error("no such file").context("scene rebuild").context("reload")), failed,
              "reload: scene rebuild: no such file\n");
  EXPECT_EXIT(panic("channel closed"), failed, "channel closed");
}

}  // namespace
}  // namespace lum
