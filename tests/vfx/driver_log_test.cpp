// Compiler logs of both dialects mapped to segments and lines; the diagnostics text.
#include <gtest/gtest.h>

// Log errors of the first dialect have no column; the tables leave it out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "src/vfx/diagnostics.hpp"
#include "src/vfx/driver_log.hpp"

namespace lum::vfx {
namespace {

TEST(DriverLog, BothDialects) {
  struct Case {
    std::string_view log;
    std::vector<LogError> errors;
  };
  const Case cases[] = {
      {"0(3) : error C0000: syntax error, unexpected '}'\n", {{0, 3, "C0000", "syntax error, unexpected '}'"}}},
      {"2(14) : ERROR c1008: undefined variable \"x\"\n", {{2, 14, "c1008", "undefined variable \"x\""}}},
      {"1(7): error C1503: undefined variable\r\n", {{1, 7, "C1503", "undefined variable"}}},
      {"0:12(3): error: no function with name 'foo'\n", {{0, 12, std::nullopt, "no function with name 'foo'", 3}}},
      {"2:5(10): error: illegal use of reserved word `input'\n2:5(10): error: syntax error, unexpected ERROR_TOK\n",
       {{2, 5, std::nullopt, "illegal use of reserved word `input'", 10},
        {2, 5, std::nullopt, "syntax error, unexpected ERROR_TOK", 10}}},
      // Mesa's last line may come without its line feed.
      {"3:1(1): error: x", {{3, 1, std::nullopt, "x", 1}}},
      // Warnings and foreign forms are not errors of either dialect.
      {"0:4(2): warning: unused\nERROR: 0:12: 'x' : undeclared identifier\n", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_driver_log(c.log), c.errors) << c.log;
}

TEST(DriverLog, ErrorsLandOnTheirSegmentAndLine) {
  const std::vector<std::string_view> segments = {
      "\n#line 1 0\nuniform float iTime;\nvoid mainImage(out vec4 c, in vec2 f);\n",  // header
      "float a = 1.;\nfloat b = nope;\n",                                             // common
      "void mainImage(out vec4 c, in vec2 f) {\n  c = vec4(nope);\n}\n",               // pass
      "\nvoid main() {\n    mainImage(color, gl_FragCoord.xy);\n}\n",                 // footer
  };
  struct Case {
    LogError error;
    std::optional<SourcePoint> at;
  };
  const Case cases[] = {
      // The other drivers' dialect names its segment; the header counts from its marker.
      {{0, 1, "C0000", "m"}, SourcePoint{0, 11}},
      {{0, 2, "C0000", "m"}, SourcePoint{0, 32}},
      {{1, 2, "C0000", "m"}, SourcePoint{1, 14}},
      {{2, 1, "C0000", "m"}, SourcePoint{2, 0}},
      {{3, 3, "C0000", "m"}, SourcePoint{3, 15}},
      // Lines or segments that do not exist get no place.
      {{2, 4, "C0000", "m"}, std::nullopt},
      {{4, 1, "C0000", "m"}, std::nullopt},
      {{0, 3, "C0000", "m"}, std::nullopt},
      // Mesa names its segment for parser errors...
      {{1, 2, std::nullopt, "syntax error", 3}, SourcePoint{1, 14}},
      // ...and reports 0 for the rest: the quoted name at the column tells.
      {{0, 2, std::nullopt, "`nope' undeclared", 12}, SourcePoint{2, 40}},
      {{0, 2, std::nullopt, "`nope' undeclared", 3}, SourcePoint{2, 40}},
      {{0, 2, std::nullopt, "`nope' undeclared", 11}, SourcePoint{1, 14}},
      {{0, 3, std::nullopt, "no function with name 'mainImage'", 5}, SourcePoint{3, 15}},
      {{0, 1, std::nullopt, "`iTime' redeclared", 15}, SourcePoint{0, 11}},
      // Nothing quoted, or nothing found: the reported segment.
      {{0, 1, std::nullopt, "something else", 1}, SourcePoint{0, 11}},
      {{0, 2, std::nullopt, "`other' undeclared", 12}, SourcePoint{0, 32}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(locate_log_error(c.error, segments), c.at) << c.error.segment << ":" << c.error.line << " " << c.error.message;
}

TEST(DriverLog, ReservedWords) {
  EXPECT_EQ(reserved_word_in("syntax error: reserved word \"input\" used"), "input");
  EXPECT_EQ(reserved_word_in("illegal use of reserved word `output'"), "output");
  EXPECT_EQ(reserved_word_in("syntax error, unexpected SAMPLE"), std::nullopt);
  EXPECT_EQ(reserved_word_in("reserved word input"), std::nullopt);
}

TEST(DriverLog, LineOffsets) {
  const std::string_view text = "a\nbb\n\nccc";
  EXPECT_EQ(line_offset(text, 1), 0u);
  EXPECT_EQ(line_offset(text, 2), 2u);
  EXPECT_EQ(line_offset(text, 3), 5u);
  EXPECT_EQ(line_offset(text, 4), std::nullopt);  // no line feed after it
  EXPECT_EQ(line_offset(text, 5), std::nullopt);
  EXPECT_EQ(line_offset(text, 0), std::nullopt);
}

TEST(Diagnostics, RendersLabelLineAndCaret) {
  const std::vector<SourceFile> files = {{"Sea Header", "\n#line 1 0\nuniform float x;\n"},
                                         {"Sea Image", "void f() {\n\tfoo();\n}\n"}};
  const std::string text =
      render_diagnostic(files, {Severity::Error, "C0000", "no function `foo`", {{1, 11, 11}}}, false);
  EXPECT_EQ(text,
            "error[C0000]: no function `foo`\n"
            " --> Sea Image:2:1\n"
            "  |\n"
            "2 |     foo();\n"
            "  | ^\n"
            "\n");
  EXPECT_EQ(render_diagnostic(files, {Severity::Error, std::nullopt, "plain line", {}}, false),
            "error: plain line\n\n");
}

TEST(Diagnostics, ControlCharactersCannotReachTheTerminal) {
  const std::vector<SourceFile> files = {{"Evil\x1b]0;title\x07", "x = \x1b[2J;\xc2\x9b" "31m\n"}};
  const std::string text =
      render_diagnostic(files, {Severity::Error, "\x1b[31m", "msg\x1b[1m\r", {{0, 0, 0}}}, false);
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  EXPECT_EQ(text.find('\x07'), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.find("\xc2\x9b"), std::string::npos);
  EXPECT_NE(text.find("x = \\x1b[2J;\\u{9b}31m"), std::string::npos) << text;
  // Colour only when asked for, and then as the renderer's own escapes.
  const std::string colored = render_diagnostic(files, {Severity::Error, std::nullopt, "m", {}}, true);
  EXPECT_NE(colored.find("\x1b[1;31merror"), std::string::npos);
}

TEST(Diagnostics, NoColourOffATerminal) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(stream_wants_color(f));
  DiagnosticWriter w(f);
  w.add_file("a", "b\n");
  ASSERT_TRUE(w.emit({Severity::Warning, std::nullopt, "hm", {{0, 0, 1}}}));
  std::rewind(f);
  char buf[256] = {};
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buf, n), "warning: hm\n --> a:1:1\n  |\n1 | b\n  | ^\n\n");
}

}  // namespace
}  // namespace lum::vfx
