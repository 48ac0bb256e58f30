/*
 * Manages a framebuffer with one colour attachment at GL_COLOR_ATTACHMENT0. attach binds a texture
 * level, then attached records its extent and checks completeness; bind's viewport and both pixel
 * reads' bounds use that recorded size, so attach must come first. Edits use the framebuffer's
 * name under direct state access, else a temporary read or draw EditBinding. bind, the pixel reads
 * and native_rgba_order change bindings and leave them changed. The free functions cover the
 * window's framebuffer, the native read order and blitting between names.
 */
#include "src/platform/gl/framebuffer.hpp"

#include "src/platform/gl/capabilities.hpp"
#include "src/platform/gl/edit_binding.hpp"
#include "src/platform/gl/texture_limits.hpp"

namespace lum::platform::gl {
namespace {
Status check_rect(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t fw, uint32_t fh) {
  // Compares against the remaining space rather than summing: in a 100-wide framebuffer, x 90 and
  // w 20 fail since 20 > 100 - 90, and x 100 with w 0 passes as an empty read.
  if (x > fw || y > fh || w > fw - x || h > fh - y)
    return failf("read of {}x{} at ({}, {}) outside a framebuffer of {}x{}", w, h, x, y, fw, fh);
  return {};
}
}  // namespace

Framebuffer Framebuffer::create() {
  GLuint id = 0;
  // A generated name becomes a framebuffer on its first binding (its first attachment).
  if (context_features().direct_state_access) glCreateFramebuffers(1, &id);
  else glGenFramebuffers(1, &id);
  Framebuffer f;
  f.handle_ = Handle<delete_framebuffer>(id);
  return f;
}

Status Framebuffer::attached(uint32_t w, uint32_t h) {
  // The size is stored before the check, so it holds even when completeness fails.
  width_ = w;
  height_ = h;
  GLenum status = 0;
  if (context_features().direct_state_access) {
    status = glCheckNamedFramebufferStatus(id(), GL_FRAMEBUFFER);
  } else {
    const auto f = EditBinding::framebuffer(GL_READ_FRAMEBUFFER, id());
    status = glCheckFramebufferStatus(f.target());
  }
  if (status != GL_FRAMEBUFFER_COMPLETE) return failf("framebuffer incomplete (status 0x{:x})", status);
  return {};
}

Status Framebuffer::attach(const Texture2D& texture, uint32_t level) {
  // The level must exist in the texture: with 3 levels, level 3 fails.
  if (level >= texture.levels()) return failf("texture level {} out of range (levels: {})", level, texture.levels());
  if (context_features().direct_state_access) {
    glNamedFramebufferTexture(id(), GL_COLOR_ATTACHMENT0, texture.id(), static_cast<GLint>(level));
  } else {
    const auto f = EditBinding::framebuffer(GL_READ_FRAMEBUFFER, id());
    glFramebufferTexture(f.target(), GL_COLOR_ATTACHMENT0, texture.id(), static_cast<GLint>(level));
  }
  return attached(level_extent(texture.width(), level), level_extent(texture.height(), level));
}

Status Framebuffer::attach(const TextureCube& texture, CubeFace face, uint32_t level) {
  if (level >= texture.levels()) return failf("texture level {} out of range (levels: {})", level, texture.levels());
  if (context_features().direct_state_access) {
    // The face's enum value serves as the layer index here and as the offset from
    // GL_TEXTURE_CUBE_MAP_POSITIVE_X below, so CubeFace must run in GL's face order.
    glNamedFramebufferTextureLayer(id(), GL_COLOR_ATTACHMENT0, texture.id(), static_cast<GLint>(level),
                                   static_cast<GLint>(face));
  } else {
    // Before 4.5 a cube face is attached by its face target, not as a layer.
    const auto f = EditBinding::framebuffer(GL_READ_FRAMEBUFFER, id());
    glFramebufferTexture2D(f.target(), GL_COLOR_ATTACHMENT0,
                           GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face), texture.id(),
                           static_cast<GLint>(level));
  }
  const uint32_t s = level_extent(texture.size(), level);
  return attached(s, s);
}

void Framebuffer::bind() const {
  glBindFramebuffer(GL_FRAMEBUFFER, id());
  glViewport(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_));
}

void Framebuffer::clear(float r, float g, float b, float a) const {
  const GLfloat c[4] = {r, g, b, a};
  if (context_features().direct_state_access) {
    glClearNamedFramebufferfv(id(), GL_COLOR, 0, c);
  } else {
    const auto f = EditBinding::framebuffer(GL_DRAW_FRAMEBUFFER, id());
    // With the framebuffer bound as draw target, draw buffer 0 is its one colour attachment.
    glClearBufferfv(GL_COLOR, 0, c);
  }
}

Status Framebuffer::read_pixels(uint32_t x, uint32_t y, uint32_t w, uint32_t h, PixelFormat format,
                                PixelType type, std::span<std::byte> out) const {
  LUM_TRY(check_rect(x, y, w, h, width_, height_));
  // Tightly packed size, w * h * bytes per pixel, widened to size_t first so a large rectangle
  // cannot overflow 32 bits.
  const size_t bytes = size_t{w} * h * pixel_size(format, type);
  if (out.size() != bytes) return failf("pixel read of {} bytes into {}", bytes, out.size());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, id());
  // With no pixel-pack buffer bound, glReadPixels takes the pointer as client memory; with one
  // bound it would treat it as an offset into that buffer.
  Buffer::unbind(BufferKind::PixelPack);
  // Alignment 1 keeps rows unpadded, matching the byte count checked above.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(w), static_cast<GLsizei>(h),
               to_gl(format), to_gl(type), out.data());
  return {};
}

Status Framebuffer::read_pixels_into(Buffer& pack, size_t offset, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                                     PixelFormat format, PixelType type) const {
  LUM_TRY(check_rect(x, y, w, h, width_, height_));
  if (pack.kind() != BufferKind::PixelPack) return fail("pixel read into a buffer that is not a pixel-pack buffer");
  const size_t bytes = size_t{w} * h * pixel_size(format, type);
  if (offset > pack.size() || bytes > pack.size() - offset)
    return failf("pixel read of {} bytes at {} outside a buffer of {}", bytes, offset, pack.size());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, id());
  pack.bind();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(w), static_cast<GLsizei>(h),
               to_gl(format), to_gl(type), reinterpret_cast<void*>(offset));
  // Unbound afterwards so a later read_pixels or client transfer is not redirected into this
  // buffer.
  Buffer::unbind(BufferKind::PixelPack);
  return {};
}

PixelFormat native_rgba_order(GLuint framebuffer) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  GLint format = 0, type = 0;
  glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
  glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &type);
  // The implementation's preferred read format and type for the bound read framebuffer.
  if (format == GL_BGRA && type == GL_UNSIGNED_BYTE) return PixelFormat::Bgra;
  // Leaves `framebuffer` bound as the read target.
  return framebuffer == 0 ? PixelFormat::Bgra : PixelFormat::Rgba;
}

void bind_default_framebuffer(uint32_t width, uint32_t height) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
}

void blit_colour(GLuint from, uint32_t from_width, uint32_t from_height, GLuint to, uint32_t to_width,
                 uint32_t to_height) {
  // Nearest copies pixel for pixel when the sizes agree; linear smooths a scaled copy.
  const GLenum filter = from_width == to_width && from_height == to_height ? GL_NEAREST : GL_LINEAR;
  const auto fw = static_cast<GLint>(from_width), fh = static_cast<GLint>(from_height);
  const auto tw = static_cast<GLint>(to_width), th = static_cast<GLint>(to_height);
  if (context_features().direct_state_access) {
    glBlitNamedFramebuffer(from, to, 0, 0, fw, fh, 0, 0, tw, th, GL_COLOR_BUFFER_BIT, filter);
    return;
  }
  const auto read = EditBinding::framebuffer(GL_READ_FRAMEBUFFER, from);
  // The two scoped bindings restore draw and then read when the function returns.
  const auto draw = EditBinding::framebuffer(GL_DRAW_FRAMEBUFFER, to);
  glBlitFramebuffer(0, 0, fw, fh, 0, 0, tw, th, GL_COLOR_BUFFER_BIT, filter);
}

}  // namespace lum::platform::gl
