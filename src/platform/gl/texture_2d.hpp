#pragma once
#include <span>

#include "src/platform/gl/texture.hpp"
#include "src/util/error.hpp"

namespace lum::platform::gl {

class Texture2D : public Texture {
 public:
  Texture2D() = default;

  // Immutable storage of width x height with one level or the full chain; contents undefined.
  static Result<Texture2D> create(uint32_t width, uint32_t height, TextureFormat format, Mipmaps mipmaps);

  // Replaces a whole level; rows are tightly packed, bottom row first.
  Status upload(uint32_t level, PixelFormat format, PixelType type, std::span<const std::byte> pixels);

 private:
  using Texture::Texture;
};

}  // namespace lum::platform::gl
