#pragma once
#include <string>
#include <string_view>

namespace lum::asset {

// The words of `name` (Unicode word boundaries, camel-case humps split) in lower
// case, joined by underscores: "HTMLParser" -> "html_parser", "Fractal Land 2.0" ->
// "fractal_land_2.0". Names shader folders and package files.
std::string snake_case(std::string_view name);

}  // namespace lum::asset
