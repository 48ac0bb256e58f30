#include "src/platform/gl/texture_2d.hpp"

#include <algorithm>

#include "src/platform/gl/texture_limits.hpp"

namespace lum::platform::gl {

Result<Texture2D> Texture2D::create(uint32_t width, uint32_t height, TextureFormat format, Mipmaps mipmaps) {
  LUM_TRY(check_texture_size(width, height, 1, max_texture_size()));
  const uint32_t levels = mipmaps == Mipmaps::Full ? full_level_count(std::max(width, height)) : 1;
  GLuint id = 0;
  glCreateTextures(GL_TEXTURE_2D, 1, &id);
  glTextureStorage2D(id, static_cast<GLsizei>(levels), to_gl(format), static_cast<GLsizei>(width),
                     static_cast<GLsizei>(height));
  glTextureParameteri(id, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
  return Texture2D(id, TextureKind::Tex2D, format, width, height, 1, levels);
}

Status Texture2D::upload(uint32_t level, PixelFormat format, PixelType type, std::span<const std::byte> pixels) {
  const uint32_t w = level_extent(width(), level), h = level_extent(height(), level);
  LUM_TRY(check_upload(level, levels(), size_t{w} * h * pixel_size(format, type), pixels.size()));
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTextureSubImage2D(id(), static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h),
                      to_gl(format), to_gl(type), pixels.data());
  return {};
}

}  // namespace lum::platform::gl
