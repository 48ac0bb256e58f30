#pragma once
// A vertex array: float attributes read from one vertex buffer, indices from one index
// buffer. It refers to the buffers without owning them.
#include <epoxy/gl.h>

#include <cstdint>

#include "src/platform/gl/buffer.hpp"
#include "src/platform/gl/handle.hpp"

namespace lum::platform::gl {

enum class Primitive { Triangles, TriangleStrip };
enum class IndexType { U8, U16, U32 };

class VertexArray {
 public:
  VertexArray() = default;
  static VertexArray create();

  bool created() const { return handle_.created(); }
  GLuint id() const { return handle_.id(); }

  // Vertex buffer at binding 0 with the given stride.
  void set_vertex_buffer(const Buffer& vertices, uint32_t stride);
  // Attribute `location` = `components` floats at `offset` within each vertex.
  void set_float_attribute(uint32_t location, int components, uint32_t offset);
  void set_index_buffer(const Buffer& indices, IndexType type);

  // Draws `count` indices with the current program.
  void draw(Primitive primitive, uint32_t count) const;
  GLuint release() { return handle_.release(); }

 private:
  Handle<delete_vertex_array> handle_;
  IndexType index_type_ = IndexType::U32;
};

}  // namespace lum::platform::gl
