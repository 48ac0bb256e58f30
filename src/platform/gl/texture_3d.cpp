/*
 * Creates 3D textures within the 3D size limit and replaces whole mipmap levels, slices following
 * each other. The level and the byte count are checked first.
 */
#include "src/platform/gl/texture_3d.hpp"

#include <algorithm>

#include "src/platform/gl/capabilities.hpp"
#include "src/platform/gl/edit_binding.hpp"
#include "src/platform/gl/texture_limits.hpp"

namespace lum::platform::gl {

Result<Texture3D> Texture3D::create(uint32_t width, uint32_t height, uint32_t depth, TextureFormat format,
                                    Mipmaps mipmaps) {
  LUM_TRY(check_texture_size(width, height, depth, max_3d_texture_size()));
  // The chain follows the largest of the three extents, so a 64x32x8 volume gets 7 levels.
  const uint32_t levels = mipmaps == Mipmaps::Full ? full_level_count(std::max({width, height, depth})) : 1;
  const GLuint id = create_storage(TextureKind::Tex3D, format, width, height, depth, levels);
  return Texture3D(id, TextureKind::Tex3D, format, width, height, depth, levels);
}

Status Texture3D::upload(uint32_t level, PixelFormat format, PixelType type, std::span<const std::byte> pixels) {
  const uint32_t w = level_extent(width(), level), h = level_extent(height(), level),
                 d = level_extent(depth(), level);
  // Each extent halves on its own and stops at 1: at level 4 the 64x32x8 volume is 4x2x1, so Red
  // F32 data must be 32 bytes.
  LUM_TRY(check_upload(level, levels(), size_t{w} * h * d * pixel_size(format, type), pixels.size()));
  // Alignment 1 matches the tightly packed rows of the data.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const auto l = static_cast<GLint>(level);
  const auto gw = static_cast<GLsizei>(w), gh = static_cast<GLsizei>(h), gd = static_cast<GLsizei>(d);
  if (context_features().direct_state_access) {
    glTextureSubImage3D(id(), l, 0, 0, 0, gw, gh, gd, to_gl(format), to_gl(type), pixels.data());
  } else {
    const auto t = EditBinding::texture(kind(), id());
    glTexSubImage3D(t.target(), l, 0, 0, 0, gw, gh, gd, to_gl(format), to_gl(type), pixels.data());
  }
  return {};
}

}  // namespace lum::platform::gl
