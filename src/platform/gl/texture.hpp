#pragma once
// What 2D, cube and 3D textures share: an immutable-storage texture with its size,
// format and true number of mipmap levels.
#include <epoxy/gl.h>

#include <cstdint>

#include "src/platform/gl/handle.hpp"

namespace lum::platform::gl {

enum class TextureKind { Tex2D, Cube, Tex3D };

// Internal (storage) formats in use.
enum class TextureFormat { Rgba32F, Rgba16F, Rgba8, Rgb8, R8, R32F };

// Layout of pixel data handed to uploads and read-backs.
enum class PixelFormat { Red, Rg, Rgb, Rgba, Bgra };
enum class PixelType { U8, F32 };

enum class Mipmaps { One, Full };

// Levels of a full chain for the largest extent: floor(log2(n)) + 1.
uint32_t full_level_count(uint32_t largest_extent);

GLenum to_gl(TextureFormat f);
GLenum to_gl(PixelFormat f);
GLenum to_gl(PixelType t);
// Bytes per pixel of client data in the given layout.
size_t pixel_size(PixelFormat f, PixelType t);

// Leaves a texture unit with no texture bound to any target.
void clear_texture_unit(GLuint unit);

class Texture {
 public:
  Texture() = default;

  bool created() const { return handle_.created(); }
  GLuint id() const { return handle_.id(); }
  TextureKind kind() const { return kind_; }
  TextureFormat format() const { return format_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint32_t depth() const { return depth_; }
  uint32_t levels() const { return levels_; }

  // Fills levels 1.. from level 0 (GL state, like uniforms, so const here).
  void generate_mipmaps() const;
  // Makes the texture current on a texture unit.
  void bind_unit(GLuint unit) const;
  GLuint release() { return handle_.release(); }

 protected:
  Texture(GLuint id, TextureKind kind, TextureFormat format, uint32_t w, uint32_t h, uint32_t d,
          uint32_t levels)
      : handle_(id), kind_(kind), format_(format), width_(w), height_(h), depth_(d), levels_(levels) {}
  // A new texture with immutable storage of that size (depth 1 but for 3D) and levels,
  // sampling all of them.
  static GLuint create_storage(TextureKind kind, TextureFormat format, uint32_t w, uint32_t h, uint32_t d,
                               uint32_t levels);

 private:
  Handle<delete_texture> handle_;
  TextureKind kind_ = TextureKind::Tex2D;
  TextureFormat format_ = TextureFormat::Rgba8;
  uint32_t width_ = 0, height_ = 0, depth_ = 0, levels_ = 0;
};

}  // namespace lum::platform::gl
