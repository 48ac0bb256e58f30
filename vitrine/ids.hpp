#pragma once
// Names that reach file names: shader ids and the service's media names. Anything else
// could write outside the cache or output folder, so it is refused before any I/O.
#include <string_view>

#include "src/util/error.hpp"

namespace lum::vitrine {

// One or more ASCII letters and digits.
bool is_shader_id(std::string_view id);
Status check_shader_id(std::string_view id);

// [A-Za-z0-9][A-Za-z0-9._-]* without "..".
bool is_media_name(std::string_view name);
Status check_media_name(std::string_view name);

}  // namespace lum::vitrine
