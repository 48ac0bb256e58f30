#pragma once
#include <span>

#include "src/platform/gl/texture.hpp"
#include "src/util/error.hpp"

namespace lum::platform::gl {

class Texture3D : public Texture {
 public:
  Texture3D() = default;

  static Result<Texture3D> create(uint32_t width, uint32_t height, uint32_t depth, TextureFormat format,
                                  Mipmaps mipmaps);

  // Replaces a whole level; slices follow each other, rows tightly packed.
  Status upload(uint32_t level, PixelFormat format, PixelType type, std::span<const std::byte> pixels);

 private:
  using Texture::Texture;
};

}  // namespace lum::platform::gl
