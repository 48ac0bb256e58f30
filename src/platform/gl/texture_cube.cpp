/*
 * Creates cube textures with six square faces within the cube map size limit. Uploads go one face
 * and one level at a time, each checked against the level's byte count.
 */
#include "src/platform/gl/texture_cube.hpp"

#include "src/platform/gl/capabilities.hpp"
#include "src/platform/gl/edit_binding.hpp"
#include "src/platform/gl/texture_limits.hpp"

namespace lum::platform::gl {

Result<TextureCube> TextureCube::create(uint32_t size, TextureFormat format, Mipmaps mipmaps) {
  LUM_TRY(check_texture_size(size, size, 1, max_cube_map_texture_size()));
  // One extent serves every face, so the chain follows size alone.
  const uint32_t levels = mipmaps == Mipmaps::Full ? full_level_count(size) : 1;
  const GLuint id = create_storage(TextureKind::Cube, format, size, size, 1, levels);
  return TextureCube(id, TextureKind::Cube, format, size, size, 1, levels);
}

Status TextureCube::upload_face(CubeFace face, uint32_t level, PixelFormat format, PixelType type,
                                std::span<const std::byte> pixels) {
  const uint32_t s = level_extent(size(), level);
  // A 512 cube at level 1 has 256x256 faces, so Rgba U8 data must be 262144 bytes.
  LUM_TRY(check_upload(level, levels(), size_t{s} * s * pixel_size(format, type), pixels.size()));
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const auto l = static_cast<GLint>(level);
  const auto gs = static_cast<GLsizei>(s);
  if (context_features().direct_state_access) {
    // Direct state access addresses cube faces as layers.
    glTextureSubImage3D(id(), l, 0, 0, static_cast<GLint>(face), gs, gs, 1, to_gl(format), to_gl(type),
                        pixels.data());
  } else {
    // Here each face has its own target, GL_TEXTURE_CUBE_MAP_POSITIVE_X plus the face index. This
    // relies on CubeFace following GL's order: NegativeY is 3, the fourth face target.
    const auto bound = EditBinding::texture(kind(), id());
    glTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face), l, 0, 0, gs, gs, to_gl(format),
                    to_gl(type), pixels.data());
  }
  return {};
}

}  // namespace lum::platform::gl
