/*
 * Wraps a GL buffer object. create allocates it with a usage hint, write and read copy byte ranges
 * after a bounds check, and bind attaches it to its kind's target. Each edit goes through the
 * buffer's name when the context has direct state access. Otherwise it goes through a temporary
 * EditBinding that puts the previous GL_COPY_WRITE_BUFFER binding back. The kind and size recorded
 * at creation are what every later range check and bind rely on.
 */
#include "src/platform/gl/buffer.hpp"

#include "src/platform/gl/capabilities.hpp"
#include "src/platform/gl/edit_binding.hpp"

namespace lum::platform::gl {
namespace {
GLenum target(BufferKind k) {
  switch (k) {
    case BufferKind::Vertex: return GL_ARRAY_BUFFER;
    case BufferKind::Index: return GL_ELEMENT_ARRAY_BUFFER;
    case BufferKind::PixelPack: return GL_PIXEL_PACK_BUFFER;
  }
  return GL_ARRAY_BUFFER;
}

// Written as a subtraction so offset + len cannot wrap: for a 16-byte buffer, offset 12 and len 8
// fail since 8 > 16 - 12, while offset 16 with len 0 passes as an empty range.
Status check_range(size_t offset, size_t len, size_t size) {
  if (offset > size || len > size - offset)
    return failf("buffer range {}+{} outside a buffer of {} bytes", offset, len, size);
  return {};
}
}  // namespace

Result<Buffer> Buffer::create(BufferKind kind, size_t size, BufferUsage usage, std::span<const std::byte> data) {
  if (size == 0) return fail("empty buffer");
  if (!data.empty() && data.size() != size)
    return failf("buffer of {} bytes created from {} bytes", size, data.size());
  GLenum hint = GL_STATIC_DRAW;
  // A pixel-pack buffer is filled by the GPU and read by the CPU, so its stream hint is READ;
  // other streamed kinds are drawn from and get DRAW.
  if (usage == BufferUsage::Stream) hint = kind == BufferKind::PixelPack ? GL_STREAM_READ : GL_STREAM_DRAW;
  // With no data, GL allocates the storage without filling it.
  const void* bytes = data.empty() ? nullptr : data.data();
  GLuint id = 0;
  if (context_features().direct_state_access) {
    glCreateBuffers(1, &id);
    glNamedBufferData(id, static_cast<GLsizeiptr>(size), bytes, hint);
  } else {
    glGenBuffers(1, &id);
    const auto b = EditBinding::buffer(id);
    glBufferData(b.target(), static_cast<GLsizeiptr>(size), bytes, hint);
  }
  Buffer b;
  b.handle_ = Handle<delete_buffer>(id);
  b.kind_ = kind;
  b.size_ = size;
  return b;
}

Status Buffer::write(size_t offset, std::span<const std::byte> data) {
  LUM_TRY(check_range(offset, data.size(), size_));
  const auto off = static_cast<GLintptr>(offset);
  const auto len = static_cast<GLsizeiptr>(data.size());
  if (context_features().direct_state_access) {
    glNamedBufferSubData(id(), off, len, data.data());
  } else {
    const auto b = EditBinding::buffer(id());
    glBufferSubData(b.target(), off, len, data.data());
  }
  return {};
}

Status Buffer::read(size_t offset, std::span<std::byte> out) const {
  LUM_TRY(check_range(offset, out.size(), size_));
  const auto off = static_cast<GLintptr>(offset);
  const auto len = static_cast<GLsizeiptr>(out.size());
  if (context_features().direct_state_access) {
    glGetNamedBufferSubData(id(), off, len, out.data());
  } else {
    const auto b = EditBinding::buffer(id());
    glGetBufferSubData(b.target(), off, len, out.data());
  }
  return {};
}

void Buffer::bind() const { glBindBuffer(target(kind_), id()); }
void Buffer::unbind(BufferKind kind) { glBindBuffer(target(kind), 0); }

}  // namespace lum::platform::gl
