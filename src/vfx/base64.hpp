#pragma once
// Strict base64 (RFC 4648, standard alphabet): no white space, padding optional but
// canonical when present, unused bits of the last symbol zero.
#include <cstddef>
#include <string_view>
#include <vector>

#include "src/util/error.hpp"

namespace lum::vfx {

Result<std::vector<std::byte>> decode_base64(std::string_view text);

}  // namespace lum::vfx
