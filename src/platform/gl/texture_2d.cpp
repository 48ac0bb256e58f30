/*
 * Creates 2D textures within the size limit and replaces whole mipmap levels. Before any GL call
 * it checks the level and the exact byte count, so bad input comes back as an error.
 */
#include "src/platform/gl/texture_2d.hpp"

#include <algorithm>

#include "src/platform/gl/capabilities.hpp"
#include "src/platform/gl/edit_binding.hpp"
#include "src/platform/gl/texture_limits.hpp"

namespace lum::platform::gl {

Result<Texture2D> Texture2D::create(uint32_t width, uint32_t height, TextureFormat format, Mipmaps mipmaps) {
  LUM_TRY(check_texture_size(width, height, 1, max_texture_size()));
  // A full chain follows the longer side, so 300x200 gets full_level_count(300) = 9 levels.
  const uint32_t levels = mipmaps == Mipmaps::Full ? full_level_count(std::max(width, height)) : 1;
  const GLuint id = create_storage(TextureKind::Tex2D, format, width, height, 1, levels);
  return Texture2D(id, TextureKind::Tex2D, format, width, height, 1, levels);
}

Status Texture2D::upload(uint32_t level, PixelFormat format, PixelType type, std::span<const std::byte> pixels) {
  const uint32_t w = level_extent(width(), level), h = level_extent(height(), level);
  // Extents halve per level and never drop below 1. At level 2 a 300x200 texture is 75x50, so Rgba
  // U8 data must be exactly 15000 bytes.
  LUM_TRY(check_upload(level, levels(), size_t{w} * h * pixel_size(format, type), pixels.size()));
  // Alignment 1 matches tightly packed rows; 75 Rgb U8 pixels make 225 bytes, which the default
  // alignment of 4 would expect padded.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const auto l = static_cast<GLint>(level);
  const auto gw = static_cast<GLsizei>(w), gh = static_cast<GLsizei>(h);
  if (context_features().direct_state_access) {
    glTextureSubImage2D(id(), l, 0, 0, gw, gh, to_gl(format), to_gl(type), pixels.data());
  } else {
    const auto t = EditBinding::texture(kind(), id());
    glTexSubImage2D(t.target(), l, 0, 0, gw, gh, to_gl(format), to_gl(type), pixels.data());
  }
  return {};
}

}  // namespace lum::platform::gl
