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
      {"\n\r\t\0"sv, R"("\n\r\t\0")"},
      {"\x1b[0m\x7f", R"("\u{1b}[0m\u{7f}")"},
      {"\xC3\xA9", "\"\xC3\xA9\""},  // text beyond ASCII as it is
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
