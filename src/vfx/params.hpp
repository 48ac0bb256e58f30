#pragma once
// "//! PARAM" lines: a pass declares a float parameter as
//   float <param_name> = <default_value>; //! PARAM
// and the line becomes a uniform the layer's expressions can drive.
#include <string>
#include <string_view>
#include <vector>

#include "src/util/error.hpp"

namespace lum::vfx {

struct PassParam {
  std::string name;
  float value = 0.f;
  bool operator==(const PassParam&) const = default;
};

struct ParamLines {
  std::string code;  // every line ended by a line feed, parameter lines rewritten
  std::vector<PassParam> params;
};

// The expected form, used as the context of a malformed line's error.
inline constexpr std::string_view param_line_form = "float <param_name> = <default_value>; //! PARAM";

// Errors: "invalid param decl: <trimmed line>".
Result<ParamLines> parse_param_lines(std::string_view code);

// Trims Unicode white space (UTF-8) at both ends.
std::string_view trim_white_space(std::string_view text);

}  // namespace lum::vfx
