/*
 * Holds what the texture kinds share: mapping the enums to GL constants, sizing client pixel data,
 * allocating immutable storage, generating mipmaps and binding to texture units. Each GL operation
 * takes one of two paths chosen by context_features(). With direct state access the texture is
 * addressed by name. Otherwise it is bound for the edit through EditBinding, or, when binding to a
 * unit, through ActiveUnit, which restores the active unit afterwards.
 */
#include "src/platform/gl/texture.hpp"

#include <bit>

#include "src/platform/gl/capabilities.hpp"
#include "src/platform/gl/edit_binding.hpp"

namespace lum::platform::gl {
namespace {
// Switches the active texture unit for a scope: edits bind on the active unit, which is
// left as the renderer had it.
class ActiveUnit {
 public:
  explicit ActiveUnit(GLuint unit) {
    // Records the active unit so the destructor can restore it; otherwise later binds elsewhere
    // would land on this unit.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &previous_);
    glActiveTexture(GL_TEXTURE0 + unit);
  }
  ActiveUnit(const ActiveUnit&) = delete;
  ActiveUnit& operator=(const ActiveUnit&) = delete;
  ~ActiveUnit() { glActiveTexture(static_cast<GLenum>(previous_)); }

 private:
  GLint previous_ = GL_TEXTURE0;
};
}  // namespace

uint32_t full_level_count(uint32_t largest_extent) {
  // bit_width gives floor(log2(n)) + 1 for n above zero: 1000 needs 10 bits, so it gets 10 levels
  // from 1000 down to 1. Zero counts as one level.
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
  // Float channels take four bytes each, so Rgb with F32 is 12 bytes and Bgra with U8 is 4.
  return channels * (t == PixelType::F32 ? 4 : 1);
}

GLuint Texture::create_storage(TextureKind kind, TextureFormat format, uint32_t w, uint32_t h, uint32_t d,
                               uint32_t levels) {
  const auto n = static_cast<GLsizei>(levels);
  const auto gw = static_cast<GLsizei>(w), gh = static_cast<GLsizei>(h), gd = static_cast<GLsizei>(d);
  GLuint id = 0;
  if (context_features().direct_state_access) {
    glCreateTextures(texture_target(kind), 1, &id);
    if (kind == TextureKind::Tex3D) glTextureStorage3D(id, n, to_gl(format), gw, gh, gd);
    else glTextureStorage2D(id, n, to_gl(format), gw, gh);
    // A max level of levels - 1 makes sampling and mipmap generation use exactly the allocated
    // levels; one level gives a max of 0.
    glTextureParameteri(id, GL_TEXTURE_MAX_LEVEL, n - 1);
    return id;
  }
  glGenTextures(1, &id);
  const auto t = EditBinding::texture(kind, id);
  if (kind == TextureKind::Tex3D) glTexStorage3D(t.target(), n, to_gl(format), gw, gh, gd);
  else glTexStorage2D(t.target(), n, to_gl(format), gw, gh);
  glTexParameteri(t.target(), GL_TEXTURE_MAX_LEVEL, n - 1);
  return id;
}

void Texture::generate_mipmaps() const {
  // With a single level there is nothing to fill.
  if (!created() || levels_ < 2) return;
  if (context_features().direct_state_access) {
    glGenerateTextureMipmap(id());
  } else {
    const auto t = EditBinding::texture(kind_, id());
    glGenerateMipmap(t.target());
  }
}

void Texture::bind_unit(GLuint unit) const {
  if (context_features().direct_state_access) {
    glBindTextureUnit(unit, id());
    return;
  }
  const ActiveUnit active(unit);
  glBindTexture(texture_target(kind_), id());
}

void clear_texture_unit(GLuint unit) {
  if (context_features().direct_state_access) {
    glBindTextureUnit(unit, 0);
    return;
  }
  const ActiveUnit active(unit);
  // Without direct state access each target has its own binding on a unit, so all three kinds are
  // unbound. glBindTextureUnit with 0 clears every target at once.
  for (const TextureKind kind : {TextureKind::Tex2D, TextureKind::Cube, TextureKind::Tex3D})
    glBindTexture(texture_target(kind), 0);
}

}  // namespace lum::platform::gl
