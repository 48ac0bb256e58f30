#pragma once
// Writing shader records as JSON, pretty (files) or compact (the upload form).
#include <string>
#include <string_view>

#include "vitrine/model.hpp"

namespace lum::vitrine {

// Two-space indentation, line feeds, no final line break.
std::string shader_to_json_pretty(const Shader& shader);
// Appends the text without any white space outside strings.
void shader_to_json(const Shader& shader, std::string& out);
// The download-answer form: an array holding the one record, pretty.
std::string shader_list_to_json_pretty(const Shader& shader);

// A string in quotes with the fewest escapes (lower-case \u00xx for other controls).
void append_json_string(std::string& out, std::string_view text);
// Shortest digits that read back as the same float; 1.0, 1e13, 1e-7; null when not finite.
std::string format_json_float(float value);

}  // namespace lum::vitrine
