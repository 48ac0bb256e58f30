/*
 * Checks snake_case on a table of names. Letters are lower-cased, and camel case is split before
 * the capital that starts a new word. Runs of spaces, punctuation, slashes and control characters
 * become one underscore and are dropped at either end. Digits, apostrophes and dots between word
 * characters are kept.
 */
#include <gtest/gtest.h>

#include "src/asset/snake_case.hpp"

namespace lum::asset {
namespace {

TEST(SnakeCase, Names) {
  struct Case {
    std::string_view name, want;
  };
  // Capital runs split before their last capital when a lower-case letter follows: "HTMLParser"
  // gives "html_parser" and "ABc" gives "a_bc".
  const Case cases[] = {
      {"Seascape", "seascape"},
      {"Hello World!", "hello_world"},
      {"myShader", "my_shader"},
      {"HTMLParser", "html_parser"},
      {"Fractal Land 2.0", "fractal_land_2.0"},
      {"foo-bar", "foo_bar"},
      {"Don't stop", "don't_stop"},
      {"__x__", "x"},
      {"", ""},
      {"!?  --", ""},
      {"___", ""},
      {"After...", "after"},
      {"a.b c", "a.b_c"},
      {"snake_Case  ID3", "snake_case_id3"},
      {"ABc", "a_bc"},
      {"Déjà Vu", "déjà_vu"},
      {"ΟΔΟΣ", "οδος"},
      {"ΣΑΣ Σ", "σας_σ"},
      {"Straße", "straße"},
      {"path/../x", "path_x"},
      {"a\\b", "a_b"},
      {"tab\there\nnl", "tab_here_nl"},
  };
  for (const auto& c : cases) EXPECT_EQ(snake_case(c.name), c.want) << c.name;
}

}  // namespace
}  // namespace lum::asset
