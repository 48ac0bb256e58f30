#include "src/util/debug_text.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace lum {
namespace {

TEST(DebugText, QuotedAndLists) {
  using namespace std::string_view_literals;
  const std::pair<std::string_view, std::string_view> quoted[] = {
      {"plain", R"("plain")"},
      {"a \"b\" c\\d", R"("a \"b\" c\\d")"},
      {"\n\r\t\0"sv, R"("\n\r\t\u{0}")"},
      {"\x1b[0m\x7f", R"("\u{1b}[0m\u{7f}")"},
      {"it's", R"("it's")"},
      {"\xC3\xA9", "\"\xC3\xA9\""},  // text beyond ASCII as it is
      {"\xF0\x9F\x8E\xA7", "\"\xF0\x9F\x8E\xA7\""},
      // Other spaces and combining marks are printable.
      {"a\u00A0b\u3000c", "\"a\u00A0b\u3000c\""},
      {"e\u0301", "\"e\u0301\""},
      // C1 controls, separators, format characters, private use and unassigned code points.
      {"a\u0085b", R"("a\u{85}b")"},
      {"a\u2028b\u2029c", R"("a\u{2028}b\u{2029}c")"},
      {"\u00AD\u200B\u200E\u202E\uFEFF", R"("\u{ad}\u{200b}\u{200e}\u{202e}\u{feff}")"},
      {"\uE000\U000F0000", R"("\u{e000}\u{f0000}")"},
      {"\u0378\U000E0080", R"("\u{378}\u{e0080}")"},
      // Bytes that are not UTF-8 show as the replacement character.
      {"a\xFF" "b\xED\xA0\x80", "\"a\uFFFDb\uFFFD\uFFFD\uFFFD\""},
  };
  for (const auto& [in, want] : quoted) EXPECT_EQ(debug_quoted(in), want);

  const std::vector<std::string> items{"a", "b c"};
  EXPECT_EQ(debug_list(items), R"(["a", "b c"])");
  EXPECT_EQ(pretty_debug_list(items), "[\n    \"a\",\n    \"b c\",\n]");
  EXPECT_EQ(debug_list({}), "[]");
  EXPECT_EQ(pretty_debug_list({}), "[]");
}

}  // namespace
}  // namespace lum
