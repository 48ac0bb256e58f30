#pragma once
// Buffer objects: vertex data, indices, and pixel-pack targets for asynchronous read-back.
#include <epoxy/gl.h>

#include <cstddef>
#include <span>

#include "src/platform/gl/handle.hpp"
#include "src/util/error.hpp"

namespace lum::platform::gl {

enum class BufferKind { Vertex, Index, PixelPack };
// How often the contents change: once (geometry) or every frame (read-back).
enum class BufferUsage { Static, Stream };

class Buffer {
 public:
  Buffer() = default;

  // A buffer of `size` bytes, filled from `data` when it is not empty (it must then hold
  // exactly `size` bytes).
  static Result<Buffer> create(BufferKind kind, size_t size, BufferUsage usage,
                               std::span<const std::byte> data = {});

  bool created() const { return handle_.created(); }
  GLuint id() const { return handle_.id(); }
  BufferKind kind() const { return kind_; }
  size_t size() const { return size_; }

  Status write(size_t offset, std::span<const std::byte> data);
  // Copies bytes back to the client (waits for pending writes into the buffer).
  Status read(size_t offset, std::span<std::byte> out) const;
  // Binds to the kind's target (GL_PIXEL_PACK_BUFFER for read-back into it).
  void bind() const;
  static void unbind(BufferKind kind);
  GLuint release() { return handle_.release(); }

 private:
  Handle<delete_buffer> handle_;
  BufferKind kind_ = BufferKind::Vertex;
  size_t size_ = 0;
};

}  // namespace lum::platform::gl
