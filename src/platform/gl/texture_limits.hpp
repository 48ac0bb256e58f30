#pragma once
// Checks shared by the texture kinds, so a bad size becomes an error instead of a GL error.
#include <cstddef>
#include <cstdint>

#include "src/util/error.hpp"

namespace lum::platform::gl {

uint32_t max_texture_size();
uint32_t max_cube_map_texture_size();
uint32_t max_3d_texture_size();

// Width, height and depth must be at least 1 and at most the limit.
Status check_texture_size(uint32_t w, uint32_t h, uint32_t d, uint32_t limit);
// A level within the storage and exactly as many bytes as the level holds.
Status check_upload(uint32_t level, uint32_t levels, size_t expected_bytes, size_t given_bytes);

inline uint32_t level_extent(uint32_t extent, uint32_t level) {
  const uint32_t e = extent >> level;
  return e == 0 ? 1 : e;
}

}  // namespace lum::platform::gl
