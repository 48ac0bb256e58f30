// "//! PARAM" lines.
#include <gtest/gtest.h>

#include "src/vfx/params.hpp"

namespace lum::vfx {
namespace {

// A marked line becomes a uniform declaration under its name, with its default kept in params, and
// any other line is copied as it is. The rows show that spaces of any kind are trimmed, including
// no-break and ideographic ones, that +.5e1 reads as 5, and that a commented-out line, PARAMS or a
// plain // PARAM are left alone.
TEST(ParamLines, ParseTable) {
  struct Case {
    std::string_view line;
    std::optional<PassParam> param;  // none: the line stays as it is
  };
  const Case cases[] = {
      {"float speed = 1.5; //! PARAM", PassParam{"speed", 1.5f}},
      {"  float   speed=-2;//! PARAM  ", PassParam{"speed", -2.f}},
      {"float a = +.5e1 ; trailing words //! PARAM", PassParam{"a", 5.f}},
      {"\xc2\xa0" "float nb = 3.; //! PARAM\xe3\x80\x80", PassParam{"nb", 3.f}},
      {"// float off = 1.0; //! PARAM", std::nullopt},
      {"float x = 1.0; //! PARAMS", std::nullopt},
      {"float x = 1.0; // PARAM", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto r = parse_param_lines(c.line);
    ASSERT_TRUE(r) << c.line << ": " << r.error().joined();
    if (c.param) {
      ASSERT_EQ(r->params.size(), 1u) << c.line;
      EXPECT_EQ(r->params[0], *c.param) << c.line;
      EXPECT_EQ(r->code, "uniform float " + c.param->name + "; // PARAM\n") << c.line;
    } else {
      EXPECT_TRUE(r->params.empty()) << c.line;
      EXPECT_EQ(r->code, std::string(c.line) + "\n") << c.line;
    }
  }
}

// Each line breaks one part of the form: an f suffix, a type other than float, a missing = or ;,
// no value, or two signs. The error names the trimmed faulty line, not the valid line before it.
TEST(ParamLines, MalformedLinesNameThemselves) {
  for (std::string_view line : {"float x = 1.0f; //! PARAM", "int x = 1; //! PARAM", "float x 1.0; //! PARAM",
                                "floatx = 1.0; //! PARAM", "float x = 1.0 //! PARAM", "float x = ; //! PARAM",
                                "float x = +-1.0; //! PARAM", "  vec2 v = 1.0; //! PARAM "}) {
    const auto r = parse_param_lines(std::string("void f() {}\n") + std::string(line) + "\n");
    ASSERT_FALSE(r) << line;
    EXPECT_EQ(r.error().text(), "invalid param decl: " + std::string(trim_white_space(line)));
  }
}

// CRLF and a lone CR both end a line as \n, and blank lines stay. A repeated name stays a separate
// param, in order. A final newline is not doubled, and empty input stays empty.
TEST(ParamLines, KeepsLinesAndOrder) {
  const auto r = parse_param_lines("a\r\nfloat p = 1.; //! PARAM\r\n\r\nfloat q = 2.; //! PARAM\nfloat p = 3.; //! PARAM");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->code,
            "a\nuniform float p; // PARAM\n\nuniform float q; // PARAM\nuniform float p; // PARAM\n");
  EXPECT_EQ(r->params, (std::vector<PassParam>{{"p", 1.f}, {"q", 2.f}, {"p", 3.f}}));
  EXPECT_EQ(parse_param_lines("")->code, "");
  EXPECT_EQ(parse_param_lines("x\n")->code, "x\n");
  EXPECT_EQ(parse_param_lines("\n\n")->code, "\n\n");
  EXPECT_EQ(parse_param_lines("x\r")->code, "x\n");
}

}  // namespace
}  // namespace lum::vfx
