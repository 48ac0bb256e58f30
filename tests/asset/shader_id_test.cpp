/*
 * Checks parse_shader_id against a table of inputs. A bare id passes through unchanged. A URL
 * yields the last non-empty path segment, with any query or fragment cut off. Anything else
 * becomes an error. Each result is folded into one string, the id on success or "error: " plus the
 * joined message on failure, so a single EXPECT_EQ checks both outcomes.
 */
#include "src/asset/shader_id.hpp"

#include <gtest/gtest.h>

namespace lum::asset {
namespace {

TEST(ParseShaderId, Table) {
  // Edge rows: the empty input gives an empty id rather than an error, and "http" alone counts as
  // a one-segment id. A query is cut even without a scheme, so "http?x" gives "http". An
  // upper-case scheme, dot segments and their percent-encoded form are all errors.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"XsXXDn", "XsXXDn"},
      {"4dX3Rr", "4dX3Rr"},
      {"", ""},
      {"https://www.example.com/view/XsXXDn", "XsXXDn"},
      {"https://www.example.com/view/XsXXDn/", "XsXXDn"},
      {"https://www.example.com/view/XsXXDn?utm=1&x=2", "XsXXDn"},
      {"https://www.example.com/view/XsXXDn#comments", "XsXXDn"},
      {"https://www.example.com/view/XsXXDn/?a=b#c", "XsXXDn"},
      {"http://host/view//ab12//", "ab12"},
      {"http", "http"},  // a URL with one segment
      // errors
      {"https://", "error: invalid shader id/url or non-existent path: https://"},
      {"http:///", "error: invalid shader id/url or non-existent path: http:///"},
      {"https://x/view/ab$c", "error: invalid shader id/url or non-existent path: https://x/view/ab$c"},
      {"https://x/view/%2e%2e", "error: invalid shader id/url or non-existent path: https://x/view/%2e%2e"},
      {"https://x/view/..", "error: invalid shader id/url or non-existent path: https://x/view/.."},
      {"http?x", "http"},
      {"httpx/?", "httpx"},
      {"HTTPS://x/view/ab", "error: invalid shader id/url or non-existent path: HTTPS://x/view/ab"},
      {"shaders/mine", "error: invalid shader id/url or non-existent path: shaders/mine"},
      {"ab-cd", "error: invalid shader id/url or non-existent path: ab-cd"},
      {"ab cd", "error: invalid shader id/url or non-existent path: ab cd"},
      {"caf\xC3\xA9", "error: invalid shader id/url or non-existent path: caf\xC3\xA9"},
  };
  for (const auto& [in, want] : cases) {
    const auto got = parse_shader_id(std::string(in));
    // The input is streamed after the check so a failing row names itself.
    EXPECT_EQ(got ? *got : "error: " + got.error().joined(), want) << in;
  }
}

}  // namespace
}  // namespace lum::asset
