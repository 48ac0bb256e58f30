#pragma once
// Shader ids as the user gives them: a plain id or the URL of the shader's page.
#include <string>

#include "src/util/error.hpp"

namespace lum::asset {

// Text that begins with "http" is a page URL: its query and fragment are dropped and
// its last non-empty path segment is the id. The id (or any other text) must consist
// of ASCII letters and digits; the empty text passes. No network access.
Result<std::string> parse_shader_id(std::string text);

}  // namespace lum::asset
