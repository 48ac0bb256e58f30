/*
 * Builds and draws a vertex array object, choosing on each call between direct state access, when
 * the context has it, and binding the array first. Every attribute reads from vertex buffer
 * binding 0, which set_vertex_buffer fills, and draw takes its index width from the last
 * set_index_buffer.
 */
#include "src/platform/gl/vertex_array.hpp"

#include "src/platform/gl/capabilities.hpp"
#include "src/platform/gl/edit_binding.hpp"

namespace lum::platform::gl {

VertexArray VertexArray::create() {
  GLuint id = 0;
  if (context_features().direct_state_access) glCreateVertexArrays(1, &id);
  else glGenVertexArrays(1, &id);
  VertexArray v;
  v.handle_ = Handle<delete_vertex_array>(id);
  return v;
}

void VertexArray::set_vertex_buffer(const Buffer& vertices, uint32_t stride) {
  if (context_features().direct_state_access) {
    glVertexArrayVertexBuffer(id(), 0, vertices.id(), 0, static_cast<GLsizei>(stride));
    return;
  }
  // The calls below act on whatever vertex array is bound, so `v` is held to the end of the method
  // for this one.
  const auto v = EditBinding::vertex_array(id());
  glBindVertexBuffer(0, vertices.id(), 0, static_cast<GLsizei>(stride));
}

void VertexArray::set_float_attribute(uint32_t location, int components, uint32_t offset) {
  if (context_features().direct_state_access) {
    glEnableVertexArrayAttrib(id(), location);
    glVertexArrayAttribFormat(id(), location, components, GL_FLOAT, GL_FALSE, offset);
    // Binding 0 is the slot set_vertex_buffer fills; for interleaved 3-float positions and 2-float
    // UVs the stride is 20 and the offsets are 0 and 12.
    glVertexArrayAttribBinding(id(), location, 0);
    return;
  }
  const auto v = EditBinding::vertex_array(id());
  glEnableVertexAttribArray(location);
  glVertexAttribFormat(location, components, GL_FLOAT, GL_FALSE, offset);
  glVertexAttribBinding(location, 0);
}

void VertexArray::set_index_buffer(const Buffer& indices, IndexType type) {
  index_type_ = type;
  if (context_features().direct_state_access) {
    glVertexArrayElementBuffer(id(), indices.id());
    return;
  }
  // The index binding is the vertex array's own state.
  const auto v = EditBinding::vertex_array(id());
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices.id());
}

void VertexArray::draw(Primitive primitive, uint32_t count) const {
  GLenum type = GL_UNSIGNED_INT;
  if (index_type_ == IndexType::U8) type = GL_UNSIGNED_BYTE;
  if (index_type_ == IndexType::U16) type = GL_UNSIGNED_SHORT;
  // The array is bound only around the draw and left unbound after it; the null pointer means the
  // indices start at offset 0 of the index buffer.
  glBindVertexArray(id());
  glDrawElements(primitive == Primitive::TriangleStrip ? GL_TRIANGLE_STRIP : GL_TRIANGLES,
                 static_cast<GLsizei>(count), type, nullptr);
  glBindVertexArray(0);
}

}  // namespace lum::platform::gl
