#pragma once
// A framebuffer with one colour attachment: a level of a 2D texture or of one cube face.
#include <epoxy/gl.h>

#include <cstdint>
#include <span>

#include "src/platform/gl/buffer.hpp"
#include "src/platform/gl/handle.hpp"
#include "src/platform/gl/texture_2d.hpp"
#include "src/platform/gl/texture_cube.hpp"
#include "src/util/error.hpp"

namespace lum::platform::gl {

class Framebuffer {
 public:
  Framebuffer() = default;
  static Framebuffer create();

  bool created() const { return handle_.created(); }
  GLuint id() const { return handle_.id(); }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

  // Attaches and checks completeness; the framebuffer refers to the texture, which
  // must outlive its use here.
  Status attach(const Texture2D& texture, uint32_t level);
  Status attach(const TextureCube& texture, CubeFace face, uint32_t level);

  // Makes it the draw and read target with a viewport over the whole attachment.
  void bind() const;
  void clear(float r, float g, float b, float a) const;

  // Synchronous read of a rectangle, rows bottom first, tightly packed.
  Status read_pixels(uint32_t x, uint32_t y, uint32_t w, uint32_t h, PixelFormat format, PixelType type,
                     std::span<std::byte> out) const;
  // Asynchronous read into a pixel-pack buffer at `offset`; read the buffer later.
  Status read_pixels_into(Buffer& pack, size_t offset, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                          PixelFormat format, PixelType type) const;
  GLuint release() { return handle_.release(); }

 private:
  Status attached(uint32_t w, uint32_t h);
  Handle<delete_framebuffer> handle_;
  uint32_t width_ = 0, height_ = 0;
};

// The order of four bytes a pixel in which the driver reads a framebuffer's colour
// without converting it: Bgra when it says it prefers that, and for the window (0), whose
// 32-bit visuals hold B, G, R, A in memory on every window system we run on (Mesa names
// RGBA for them all the same); else Rgba.
PixelFormat native_rgba_order(GLuint framebuffer);

// The window's own framebuffer as draw and read target, with a viewport of w x h.
void bind_default_framebuffer(uint32_t width, uint32_t height);

// Copies the colour of framebuffer `from` (0: the window's) over the whole of `to`: exact
// when the sizes agree, filtered linearly when it scales. The bindings stay as they were.
void blit_colour(GLuint from, uint32_t from_width, uint32_t from_height, GLuint to, uint32_t to_width,
                 uint32_t to_height);

}  // namespace lum::platform::gl
