#include "src/platform/gl/texture_3d.hpp"

#include <algorithm>

#include "src/platform/gl/texture_limits.hpp"

namespace lum::platform::gl {

Result<Texture3D> Texture3D::create(uint32_t width, uint32_t height, uint32_t depth, TextureFormat format,
                                    Mipmaps mipmaps) {
  LUM_TRY(check_texture_size(width, height, depth, max_3d_texture_size()));
  const uint32_t levels = mipmaps == Mipmaps::Full ? full_level_count(std::max({width, height, depth})) : 1;
  GLuint id = 0;
  glCreateTextures(GL_TEXTURE_3D, 1, &id);
  glTextureStorage3D(id, static_cast<GLsizei>(levels), to_gl(format), static_cast<GLsizei>(width),
                     static_cast<GLsizei>(height), static_cast<GLsizei>(depth));
  glTextureParameteri(id, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
  return Texture3D(id, TextureKind::Tex3D, format, width, height, depth, levels);
}

Status Texture3D::upload(uint32_t level, PixelFormat format, PixelType type, std::span<const std::byte> pixels) {
  const uint32_t w = level_extent(width(), level), h = level_extent(height(), level),
                 d = level_extent(depth(), level);
  LUM_TRY(check_upload(level, levels(), size_t{w} * h * d * pixel_size(format, type), pixels.size()));
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTextureSubImage3D(id(), static_cast<GLint>(level), 0, 0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h),
                      static_cast<GLsizei>(d), to_gl(format), to_gl(type), pixels.data());
  return {};
}

}  // namespace lum::platform::gl
