/*
 * Checks the RON writer: quote_string's escaping, format_f32's text for floats, and the layout
 * that Writer produces. Quoted strings and float text are also read back through Reader and must
 * come out unchanged. Writer builds its text from calls that open a struct, list, map or variant
 * struct, name entries or mark items, write raw values, and close the innermost open container
 * with end. Every begin needs its end.
 */
#include "src/util/ron/writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "src/util/ron/reader.hpp"

namespace lum::ron {
namespace {

TEST(RonWriter, QuoteString) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain", R"("plain")"},
      {"", R"("")"},
      {"a\"b\\c\nd", R"("a\"b\\c\nd")"},
      {"tab\tcr\r'", R"("tab\tcr\r\'")"},
      {"\x01", R"("\u{1}")"},
      {"\x7f", R"("\u{7f}")"},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},                  // printable stays as is
      {"e\xCC\x81", R"("e\u{301}")"},                      // a combining accent
      {"\xC2\xA0", R"("\u{a0}")"},                         // no-break space
      {"\xE2\x80\x8B", R"("\u{200b}")"},                   // zero-width space (format)
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},        // emoji
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(quote_string(in), want) << in;
}

// Each text must survive quote_string followed by read_string.
TEST(RonWriter, QuotedStringsReadBack) {
  const std::string_view texts[] = {"a\"b\\c\nd\r\te'f", "\x01\x1f\x7f", "e\xCC\x81\xC2\xA0\xE2\x80\x8B",
                                    "C:\\path\\x.frag"};
  for (const auto t : texts) {
    auto r = Reader::open(quote_string(t));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r->read_string(), t);
  }
}

// Finite values always get a decimal point and never an exponent, so 1e20f is written out in full,
// using the shortest digits that still read back to the same float.
TEST(RonWriter, FormatF32) {
  const std::pair<float, std::string_view> cases[] = {
      {2.f, "2.0"},       {-3.f, "-3.0"},   {0.5f, "0.5"},         {0.1f, "0.1"},
      {0.f, "0.0"},       {-0.f, "-0.0"},   {1e-7f, "0.0000001"},  {16777216.f, "16777216.0"},
      {1e20f, "100000000000000000000.0"},   {1.0000001f, "1.0000001"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(format_f32(v), want) << v;
}

TEST(RonWriter, FloatsReadBackExactly) {
  // The values include the largest float near 3.4e38, the smallest normal float and a negative
  // value.
  for (float v : {0.1f, 1.f / 3.f, 123456.78f, 1e-7f, 3.4e38f, 1.17549435e-38f, -2.5f}) {
    auto r = Reader::open(format_f32(v));
    EXPECT_EQ(*r->read_f32(), v) << format_f32(v);
  }
}

// value writes its text verbatim, and item precedes each list element. begin_variant_struct opens
// "Custom((", and its end closes both parentheses. Empty containers stay on one line. Output
// starts with the implicit_some line, indents with tabs and ends lines with CRLF. Every entry and
// item ends with a comma, but the outermost ")" does not.
TEST(RonWriter, Layout) {
  Writer w;
  w.begin_struct();
  w.entry("meta");
  w.begin_struct();
  w.entry("tags");
  w.begin_list();
  w.end();
  w.entry("list");
  w.begin_list();
  w.item();
  w.value("None");
  w.item();
  w.begin_struct();
  w.entry("sampler");
  w.begin_variant_struct("Custom");
  w.entry("vflip");
  w.value("true");
  w.end();
  w.end();
  w.end();
  w.end();
  w.entry("passes");
  w.begin_map();
  w.end();
  w.end();
  EXPECT_EQ(w.text(),
            "#![enable(implicit_some)]\r\n"
            "(\r\n"
            "\tmeta: (\r\n"
            "\t\ttags: [],\r\n"
            "\t\tlist: [\r\n"
            "\t\t\tNone,\r\n"
            "\t\t\t(\r\n"
            "\t\t\t\tsampler: Custom((\r\n"
            "\t\t\t\t\tvflip: true,\r\n"
            "\t\t\t\t)),\r\n"
            "\t\t\t),\r\n"
            "\t\t],\r\n"
            "\t),\r\n"
            "\tpasses: {},\r\n"
            ")");
}

}  // namespace
}  // namespace lum::ron
