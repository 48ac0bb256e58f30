/*
 * Builds and runs a small textured-quad program that draws one 2D texture over the bound
 * framebuffer's viewport. create compiles the two GLSL 1.40 sources and looks up the attribute
 * locations the linker chose. It then uploads the shared quad vertices and byte indices into
 * static buffers, describes them in a vertex array and makes two samplers. draw resets blend,
 * depth, stencil, scissor and colour-mask state. It then uses the nearest sampler when the texture
 * maps 1:1 onto the viewport and the mipmapped linear one otherwise, sets uniforms and matrices,
 * and draws the quad as a triangle strip.
 */
#include "src/rendering/quad_renderer.hpp"

#include <epoxy/gl.h>

#include <cstddef>
#include <span>

#include "src/vfx/fullscreen_quad.hpp"

namespace lum::rendering {

namespace gl = platform::gl;

// Transforms each corner by perspective * view * model and passes tex_coords on, mirrored
// vertically (v becomes 1 - v) when vflip is set.
const std::string_view quad_vertex_source =
    "\n"
    "\t\t\t\t\t#version 140\n"
    "\n"
    "\t\t\t\t\tuniform mat4 model;\n"
    "\t\t\t\t\tuniform mat4 view;\n"
    "\t\t\t\t\tuniform mat4 perspective;\n"
    "\t\t\t\t\tuniform bool vflip;\n"
    "\t\t\t\t\tin vec2 position;\n"
    "\t\t\t\t\tin vec2 tex_coords;\n"
    "\t\t\t\t\tout vec2 uv;\n"
    "\n"
    "\t\t\t\t\tvoid main() {\n"
    "\t\t\t\t\t\tgl_Position = perspective * view * model * vec4(position, 0., 1.);\n"
    "\t\t\t\t\t\tuv = tex_coords;\n"
    "\t\t\t\t\t\tif(vflip) {\n"
    "\t\t\t\t\t\t\tuv.y = 1. - uv.y;\n"
    "\t\t\t\t\t\t}\n"
    "\t\t\t\t\t}\n"
    "\t\t\t\t";

// Samples tex at the interpolated uv and scales only the alpha by alpha_mul, leaving the colour
// channels as sampled.
const std::string_view quad_fragment_source =
    "\n"
    "\t\t\t\t\t#version 140\n"
    "\n"
    "\t\t\t\t\tuniform sampler2D tex;\n"
    "\t\t\t\t\tuniform float alpha_mul;\n"
    "\t\t\t\t\tin vec2 uv;\n"
    "\t\t\t\t\tout vec4 fragColor;\n"
    "\n"
    "\t\t\t\t\tvoid main() {\n"
    "\t\t\t\t\t\tfragColor = texture(tex, uv);\n"
    "\t\t\t\t\t\tfragColor.a *= alpha_mul;\n"
    "\t\t\t\t\t}\n"
    "\t\t\t\t";

namespace {

// QuadMatrix is already column-major, so it is uploaded without transposing; a name for which the
// program reports no uniform is skipped without an error.
void set_matrix(const gl::Program& program, std::string_view name, const QuadMatrix& m) {
  // The object layer takes no matrices; the location comes from its uniform table.
  if (const gl::UniformInfo* u = program.uniform(name))
    glProgramUniformMatrix4fv(program.id(), u->location, 1, GL_FALSE, m.data());
}

}  // namespace

Result<QuadRenderer> QuadRenderer::create() {
  QuadRenderer r;
  auto program = gl::Program::from_glsl(quad_vertex_source, quad_fragment_source);
  if (!program)
    return std::unexpected(Error(program.error().describe()).context("creating the quad renderer's program"));
  r.program_ = std::move(*program);

  // GLSL 1.40 has no layout qualifiers: the attributes sit where the linker put them.
  const GLint position = glGetAttribLocation(r.program_.id(), "position");
  const GLint tex_coords = glGetAttribLocation(r.program_.id(), "tex_coords");
  // glGetAttribLocation gives -1 for an attribute the program does not have active, and the
  // uint32_t casts below need both locations to be non-negative.
  if (position < 0 || tex_coords < 0) return fail("quad renderer program lacks its vertex attributes");

  // Any failure from here on returns early, and r, with the program and whatever else was made so
  // far, goes out of scope.
  r.vertices_ = LUM_TRY(gl::Buffer::create(gl::BufferKind::Vertex, sizeof vfx::quad_vertices, gl::BufferUsage::Static,
                                           std::as_bytes(std::span(vfx::quad_vertices))));
  r.indices_ = LUM_TRY(gl::Buffer::create(gl::BufferKind::Index, sizeof vfx::quad_indices, gl::BufferUsage::Static,
                                          std::as_bytes(std::span(vfx::quad_indices))));
  r.vertex_array_ = gl::VertexArray::create();
  r.vertex_array_.set_vertex_buffer(r.vertices_, sizeof(vfx::QuadVertex));
  r.vertex_array_.set_float_attribute(static_cast<uint32_t>(position), 2, offsetof(vfx::QuadVertex, position));
  r.vertex_array_.set_float_attribute(static_cast<uint32_t>(tex_coords), 2, offsetof(vfx::QuadVertex, tex_coords));
  r.vertex_array_.set_index_buffer(r.indices_, gl::IndexType::U8);

  // Chain targets have one level; immutable storage makes the mipmap filter sample it.
  r.sampler_ = gl::Sampler::create(gl::SamplerSettings{.minify = gl::MinFilter::LinearMipmapLinear,
                                                       .magnify = gl::MagFilter::Linear,
                                                       .wrap = gl::Wrap::ClampToEdge});
  // Linear taps of weight zero still carry a neighbour's NaN into the pixel.
  r.copy_sampler_ = gl::Sampler::create(gl::SamplerSettings{
      .minify = gl::MinFilter::Nearest, .magnify = gl::MagFilter::Nearest, .wrap = gl::Wrap::ClampToEdge});
  return r;
}

Status QuadRenderer::draw(const gl::Texture2D& texture, float alpha_mul, const QuadMatrix& perspective,
                          const QuadMatrix& view, const QuadMatrix& model) {
  // Earlier passes may leave blending, tests or a partial colour mask set; turning them off makes
  // the quad overwrite every pixel of the viewport.
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // For example, a 1920x1080 texture drawn into a viewport 1920 wide and 1080 high, with all three
  // matrices equal to identity, counts as unscaled and is read through copy_sampler_.
  const bool unscaled = static_cast<GLint>(texture.width()) == viewport[2] &&
                        static_cast<GLint>(texture.height()) == viewport[3] && perspective == quad_identity &&
                        view == quad_identity && model == quad_identity;

  // The program is made current before its uniforms are applied and the quad is drawn with it.
  program_.use();
  const gl::NamedUniform uniforms[] = {
      {"tex", gl::TextureRef{&texture, unscaled ? &copy_sampler_ : &sampler_}},
      {"alpha_mul", alpha_mul},
      {"vflip", vflip_},
  };
  LUM_TRY(program_.apply(uniforms));
  set_matrix(program_, "perspective", perspective);
  set_matrix(program_, "view", view);
  set_matrix(program_, "model", model);
  vertex_array_.draw(gl::Primitive::TriangleStrip, vfx::quad_indices.size());
  return {};
}

}  // namespace lum::rendering
