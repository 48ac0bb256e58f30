#pragma once
#include <span>

#include "src/platform/gl/texture.hpp"
#include "src/util/error.hpp"

namespace lum::platform::gl {

// GL's face order: +X, -X, +Y, -Y, +Z, -Z (the layer index of each face).
enum class CubeFace : uint8_t { PositiveX, NegativeX, PositiveY, NegativeY, PositiveZ, NegativeZ };

class TextureCube : public Texture {
 public:
  TextureCube() = default;

  // Six square faces of size x size; contents undefined.
  static Result<TextureCube> create(uint32_t size, TextureFormat format, Mipmaps mipmaps);

  uint32_t size() const { return width(); }
  Status upload_face(CubeFace face, uint32_t level, PixelFormat format, PixelType type,
                     std::span<const std::byte> pixels);

 private:
  using Texture::Texture;
};

}  // namespace lum::platform::gl
