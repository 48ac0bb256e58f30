#include "src/platform/gl/texture.hpp"

#include <bit>

namespace lum::platform::gl {

uint32_t full_level_count(uint32_t largest_extent) {
  return largest_extent == 0 ? 1 : static_cast<uint32_t>(std::bit_width(largest_extent));
}

GLenum to_gl(TextureFormat f) {
  switch (f) {
    case TextureFormat::Rgba32F: return GL_RGBA32F;
    case TextureFormat::Rgba16F: return GL_RGBA16F;
    case TextureFormat::Rgba8: return GL_RGBA8;
    case TextureFormat::Rgb8: return GL_RGB8;
    case TextureFormat::R8: return GL_R8;
    case TextureFormat::R32F: return GL_R32F;
  }
  return GL_RGBA8;
}

GLenum to_gl(PixelFormat f) {
  switch (f) {
    case PixelFormat::Red: return GL_RED;
    case PixelFormat::Rg: return GL_RG;
    case PixelFormat::Rgb: return GL_RGB;
    case PixelFormat::Rgba: return GL_RGBA;
    case PixelFormat::Bgra: return GL_BGRA;
  }
  return GL_RGBA;
}

GLenum to_gl(PixelType t) { return t == PixelType::F32 ? GL_FLOAT : GL_UNSIGNED_BYTE; }

size_t pixel_size(PixelFormat f, PixelType t) {
  size_t channels = 4;
  switch (f) {
    case PixelFormat::Red: channels = 1; break;
    case PixelFormat::Rg: channels = 2; break;
    case PixelFormat::Rgb: channels = 3; break;
    case PixelFormat::Rgba:
    case PixelFormat::Bgra: channels = 4; break;
  }
  return channels * (t == PixelType::F32 ? 4 : 1);
}

void Texture::generate_mipmaps() {
  if (created() && levels_ > 1) glGenerateTextureMipmap(id());
}

void Texture::bind_unit(GLuint unit) const { glBindTextureUnit(unit, id()); }

}  // namespace lum::platform::gl
