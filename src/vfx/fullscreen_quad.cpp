/*
 * Builds the quad's GPU objects from the constant vertex and index tables, and draws it. make_quad
 * uploads both tables into static buffers, then records the stride, the two attribute layouts and
 * the index buffer in one vertex array. draw needs nothing else bound.
 */
#include "src/vfx/fullscreen_quad.hpp"

#include <span>

namespace lum::vfx {

namespace gl = platform::gl;

Result<FullscreenQuad> make_quad() {
  FullscreenQuad q;
  q.vertices_ = LUM_TRY(gl::Buffer::create(gl::BufferKind::Vertex, sizeof quad_vertices, gl::BufferUsage::Static,
                                           std::as_bytes(std::span(quad_vertices))));
  q.indices_ = LUM_TRY(gl::Buffer::create(gl::BufferKind::Index, sizeof quad_indices, gl::BufferUsage::Static,
                                          std::as_bytes(std::span(quad_indices))));
  q.vertex_array_ = gl::VertexArray::create();
  q.vertex_array_.set_vertex_buffer(q.vertices_, sizeof(QuadVertex));
  q.vertex_array_.set_float_attribute(0, 2, offsetof(QuadVertex, position));
  q.vertex_array_.set_float_attribute(1, 2, offsetof(QuadVertex, tex_coords));
  // U8 matches the uint8_t entries of quad_indices.
  q.vertex_array_.set_index_buffer(q.indices_, gl::IndexType::U8);
  return q;
}

// Four strip indices make the triangles (1, 2, 0) and (2, 0, 3), which together cover the square.
void FullscreenQuad::draw() const { vertex_array_.draw(gl::Primitive::TriangleStrip, quad_indices.size()); }

}  // namespace lum::vfx
