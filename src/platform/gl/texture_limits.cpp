/*
 * Reads the driver's texture size limits and validates sizes and uploads, turning bad input into
 * an error Status before it reaches GL.
 */
#include "src/platform/gl/texture_limits.hpp"

#include <epoxy/gl.h>

namespace lum::platform::gl {
namespace {
uint32_t get_limit(GLenum what) {
  GLint v = 0;
  glGetIntegerv(what, &v);
  // A zero or negative reading becomes 0, and with that limit check_texture_size rejects every
  // size.
  return v > 0 ? static_cast<uint32_t>(v) : 0;
}
}  // namespace

uint32_t max_texture_size() { return get_limit(GL_MAX_TEXTURE_SIZE); }
uint32_t max_cube_map_texture_size() { return get_limit(GL_MAX_CUBE_MAP_TEXTURE_SIZE); }
uint32_t max_3d_texture_size() { return get_limit(GL_MAX_3D_TEXTURE_SIZE); }

Status check_texture_size(uint32_t w, uint32_t h, uint32_t d, uint32_t limit) {
  // Empty extents are reported before the limit is looked at.
  if (w == 0 || h == 0 || d == 0) return failf("texture size {}x{}x{} is empty", w, h, d);
  if (w > limit || h > limit || d > limit)
    return failf("texture size {}x{}x{} exceeds the limit of {}", w, h, d, limit);
  return {};
}

Status check_upload(uint32_t level, uint32_t levels, size_t expected_bytes, size_t given_bytes) {
  if (level >= levels) return failf("texture level {} out of range (levels: {})", level, levels);
  if (expected_bytes != given_bytes)
    return failf("texture upload of {} bytes, level holds {}", given_bytes, expected_bytes);
  return {};
}

}  // namespace lum::platform::gl
