#include "src/platform/gl/texture_cube.hpp"

#include "src/platform/gl/texture_limits.hpp"

namespace lum::platform::gl {

Result<TextureCube> TextureCube::create(uint32_t size, TextureFormat format, Mipmaps mipmaps) {
  LUM_TRY(check_texture_size(size, size, 1, max_cube_map_texture_size()));
  const uint32_t levels = mipmaps == Mipmaps::Full ? full_level_count(size) : 1;
  GLuint id = 0;
  glCreateTextures(GL_TEXTURE_CUBE_MAP, 1, &id);
  glTextureStorage2D(id, static_cast<GLsizei>(levels), to_gl(format), static_cast<GLsizei>(size),
                     static_cast<GLsizei>(size));
  glTextureParameteri(id, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
  return TextureCube(id, TextureKind::Cube, format, size, size, 1, levels);
}

Status TextureCube::upload_face(CubeFace face, uint32_t level, PixelFormat format, PixelType type,
                                std::span<const std::byte> pixels) {
  const uint32_t s = level_extent(size(), level);
  LUM_TRY(check_upload(level, levels(), size_t{s} * s * pixel_size(format, type), pixels.size()));
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Direct state access addresses cube faces as layers.
  glTextureSubImage3D(id(), static_cast<GLint>(level), 0, 0, static_cast<GLint>(face), static_cast<GLsizei>(s),
                      static_cast<GLsizei>(s), 1, to_gl(format), to_gl(type), pixels.data());
  return {};
}

}  // namespace lum::platform::gl
