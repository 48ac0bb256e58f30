#include "src/platform/gl/vertex_array.hpp"

namespace lum::platform::gl {

VertexArray VertexArray::create() {
  GLuint id = 0;
  glCreateVertexArrays(1, &id);
  VertexArray v;
  v.handle_ = Handle<delete_vertex_array>(id);
  return v;
}

void VertexArray::set_vertex_buffer(const Buffer& vertices, uint32_t stride) {
  glVertexArrayVertexBuffer(id(), 0, vertices.id(), 0, static_cast<GLsizei>(stride));
}

void VertexArray::set_float_attribute(uint32_t location, int components, uint32_t offset) {
  glEnableVertexArrayAttrib(id(), location);
  glVertexArrayAttribFormat(id(), location, components, GL_FLOAT, GL_FALSE, offset);
  glVertexArrayAttribBinding(id(), location, 0);
}

void VertexArray::set_index_buffer(const Buffer& indices, IndexType type) {
  glVertexArrayElementBuffer(id(), indices.id());
  index_type_ = type;
}

void VertexArray::draw(Primitive primitive, uint32_t count) const {
  GLenum type = GL_UNSIGNED_INT;
  if (index_type_ == IndexType::U8) type = GL_UNSIGNED_BYTE;
  if (index_type_ == IndexType::U16) type = GL_UNSIGNED_SHORT;
  glBindVertexArray(id());
  glDrawElements(primitive == Primitive::TriangleStrip ? GL_TRIANGLE_STRIP : GL_TRIANGLES,
                 static_cast<GLsizei>(count), type, nullptr);
  glBindVertexArray(0);
}

}  // namespace lum::platform::gl
