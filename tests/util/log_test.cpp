/*
 * Tests the log filter parsed from directive strings, the text layout of a single log record, and
 * init_logging reading LUM_LOG. The InitLogging fixture saves LUM_LOG and restores it afterwards,
 * then runs init_logging again so later tests start from the original state. set_capture sends
 * written records into a string, so the output of the logging macros can be compared exactly.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "src/util/log.hpp"

namespace lum::log {
namespace {

constexpr std::string_view log_target = "lumatrope::util::log_test";

TEST(LogFilter, DirectivesAgainstTargets) {
  struct Case {
    std::string_view directives;
    std::string_view target;
    Level level;
    bool enabled;
  };
  const Case cases[] = {
      {"info", "lumatrope::vfx::effect_pass", Level::Info, true},
      {"info", "lumatrope::vfx::effect_pass", Level::Debug, false},
      {"INFO", "lumatrope", Level::Info, true},
      // No directive at all: errors only.
      {"", "lumatrope", Level::Error, true},
      {"", "lumatrope", Level::Warn, false},
      {" , ", "lumatrope", Level::Warn, false},
      // A module directive applies to the module and everything below it.
      {"warn,lumatrope::asset=debug", "lumatrope::asset::cache", Level::Debug, true},
      {"warn,lumatrope::asset=debug", "lumatrope::asset::cache", Level::Trace, false},
      {"warn,lumatrope::asset=debug", "lumatrope::vfx", Level::Info, false},
      {"warn,lumatrope::asset=debug", "lumatrope::vfx", Level::Warn, true},
      // The longest matching module wins, whatever the order.
      {"lumatrope::asset::cache=error,lumatrope::asset=debug", "lumatrope::asset::cache", Level::Info, false},
      {"lumatrope::asset::cache=error,lumatrope::asset=debug", "lumatrope::asset::loading", Level::Debug, true},
      {"lumatrope=off,lumatrope::cli=info", "lumatrope::cli", Level::Info, true},
      {"lumatrope=off,lumatrope::cli=info", "lumatrope::video", Level::Error, false},
      // A bare module name means every level for it; other targets get errors only.
      {"lumatrope::vfx", "lumatrope::vfx::effect_pass", Level::Trace, true},
      {"lumatrope::vfx", "lumatrope::asset", Level::Warn, false},
      {"lumatrope::vfx", "lumatrope::asset", Level::Error, true},
      {"off", "lumatrope", Level::Error, false},
      // Spaces around parts are ignored; a directive with an unknown level is dropped.
      {" debug , lumatrope::vfx = trace ", "lumatrope::vfx", Level::Trace, true},
      {" debug , lumatrope::vfx = trace ", "lumatrope", Level::Debug, true},
      {"lumatrope=loud,info", "lumatrope", Level::Info, true},
      {"lumatrope=loud,info", "lumatrope", Level::Debug, false},
      // The last of two equal modules counts.
      {"info,debug", "lumatrope", Level::Debug, true},
  };
  // Each case parses its own directives, so no filter state carries over from one case to the
  // next.
  for (const auto& c : cases) {
    EXPECT_EQ(Filter::parse(c.directives).enabled(c.level, c.target), c.enabled)
        << "directives '" << c.directives << "' target " << c.target << " level " << static_cast<int>(c.level);
  }
}

// Drops each escape sequence from ESC up to the next 'm', which covers colour codes; an escape
// that is never closed drops the rest of the string.
std::string strip_ansi(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\x1b') {
      while (i < s.size() && s[i] != 'm') ++i;
      continue;
    }
    out += s[i];
  }
  return out;
}

TEST(LogRecord, LevelPaddedInBracketsThenTheMessage) {
  const std::tuple<Level, std::string_view, std::string_view> cases[] = {
      {Level::Info, "load config file: a.ron", "[INFO ] load config file: a.ron\n"},
      {Level::Warn, "w", "[WARN ] w\n"},
      {Level::Error, "e", "[ERROR] e\n"},
      {Level::Debug, "d", "[DEBUG] d\n"},
      {Level::Trace, "t", "[TRACE] t\n"},
      {Level::Info, "first\nsecond\nthird", "[INFO ] first\n    second\n    third\n"},
  };
  for (const auto& [level, msg, want] : cases) {
    // Lines after the first get four spaces of indent instead of a level tag.
    EXPECT_EQ(format_record(level, msg, false), want);
    // Colour only adds escape sequences, and only when asked for.
    const auto coloured = format_record(level, msg, true);
    EXPECT_NE(coloured.find('\x1b'), std::string::npos);
    EXPECT_EQ(strip_ansi(coloured), want);
  }
  EXPECT_EQ(parse_style("always"), ColorStyle::Always);
  EXPECT_EQ(parse_style("never"), ColorStyle::Never);
  // Only the exact lower-case words always and never are recognised; anything else, the empty
  // string included, falls back to Auto.
  for (auto other : {"", "auto", "Always", "yes"}) EXPECT_EQ(parse_style(other), ColorStyle::Auto) << other;
}

// init_logging changes the process environment and the logger: put both back afterwards.
class InitLogging : public ::testing::Test {
 protected:
  void SetUp() override {
    // getenv's pointer can be invalidated by a later setenv, so the value is copied into saved_.
    if (const char* v = std::getenv("LUM_LOG")) saved_ = v;
  }
  void TearDown() override {
    // Capture is cleared first because the test's captured string has already been destroyed;
    // otherwise records from the init_logging call below would be written into it.
    set_capture(nullptr);
    if (saved_) {
      setenv("LUM_LOG", saved_->c_str(), 1);
    } else {
      unsetenv("LUM_LOG");
    }
    // Running init_logging again makes the logger follow the restored variable.
    init_logging();
  }
  std::optional<std::string> saved_;
};

// printenv runs as a child process, so the output shows what the environment passed to children
// holds, trailing newline included.
std::string child_sees_lum_log() {
  std::string out;
  FILE* p = popen("printenv LUM_LOG", "r");
  if (!p) return "popen failed";
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

TEST_F(InitLogging, UnsetOrNonTextLumLogBecomesInfoForUsAndOurChildren) {
  // nullptr leaves the variable unset; the other values are byte strings that are not text. Each
  // of them must become info, both here and for children.
  for (const char* before : {static_cast<const char*>(nullptr), "\xff\xfe", "a\xc0\xafz", "\xed\xa0\x80"}) {
    if (before) {
      setenv("LUM_LOG", before, 1);
    } else {
      unsetenv("LUM_LOG");
    }
    init_logging();
    ASSERT_NE(std::getenv("LUM_LOG"), nullptr);
    EXPECT_STREQ(std::getenv("LUM_LOG"), "info");
    EXPECT_EQ(child_sees_lum_log(), "info\n");
    EXPECT_TRUE(enabled(Level::Info, "lumatrope"));
    EXPECT_FALSE(enabled(Level::Debug, "lumatrope"));
  }
}

TEST_F(InitLogging, GivenValuesStayAndDecideWhatIsWritten) {
  std::string captured;
  // An empty LUM_LOG is kept as given, not replaced by info, and means errors only, so the warning
  // is not written.
  setenv("LUM_LOG", "", 1);
  init_logging();
  EXPECT_STREQ(std::getenv("LUM_LOG"), "");
  set_capture(&captured);
  LUM_WARN("not written");
  LUM_ERROR("written: {}", 1);
  EXPECT_EQ(captured, "[ERROR] written: 1\n");

  captured.clear();
  // The non-ASCII module name is left in place. The log_test directive is more specific than
  // lumatrope::util, so trace records from this file are written.
  setenv("LUM_LOG", "lumatrope::util=debug,lumatrope::util::log_test=trace,Grüße=info", 1);
  init_logging();
  EXPECT_STREQ(std::getenv("LUM_LOG"), "lumatrope::util=debug,lumatrope::util::log_test=trace,Grüße=info");
  LUM_TRACE("deep {}", "detail");
  LUM_LOG_AT(Level::Info, "two\nlines");
  EXPECT_EQ(captured, "[TRACE] deep detail\n[INFO ] two\n    lines\n");
}

}  // namespace
}  // namespace lum::log
