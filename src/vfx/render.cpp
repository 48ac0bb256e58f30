/*
 * Draws an effect's passes with the fullscreen quad. render_effect runs the passes in order. Each
 * non-output pass draws into the next texture of its ping-pong pair, and the pair then flips so
 * later passes sample the new result; the output pass is drawn only on request.
 * render_chain_output draws the last layer's output pass into the chain's pair. render_pass adds
 * iResolution from the target's size. draw_pass adds channel, parameter and view uniforms, binds
 * the target and picks the program variant.
 */
#include "src/vfx/render.hpp"

#include <epoxy/gl.h>

namespace lum::vfx {
namespace {

using vitrine::PassType;

// The object layer's defaults: no blending, depth, culling or scissor; all channels written.
void default_draw_state() {
  // Reset before every pass, so state left behind by other drawing does not carry into it.
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Takes rows 0-2 of column c and drops row 3.
gl::Vec3 column(const Mat4& m, int c) { return {m.at(0, c), m.at(1, c), m.at(2, c)}; }

void refresh_mipmaps(const gl::Texture& t) { t.generate_mipmaps(); }

gl::Program& pick(std::optional<gl::Program>& program, std::string_view what) {
  // A missing variant panics with its name instead of returning an error.
  if (!program) panic(what);
  return *program;
}

Status draw(gl::Program& program, std::vector<gl::NamedUniform>& uniforms, const FullscreenQuad& quad) {
  if (!program.created()) return fail("pass has no program");
  // Drivers shrink arrays to the elements the code uses (iChannelTime[4] read at [0]).
  for (auto& u : uniforms) {
    auto* values = std::get_if<gl::FloatArray>(&u.value);
    const gl::UniformInfo* info = values != nullptr ? program.uniform(u.name) : nullptr;
    // An iChannelTime of four values with array_size 1 is cut to one value before apply.
    if (info != nullptr && info->array_size > 0 && values->values.size() > static_cast<size_t>(info->array_size))
      values->values.resize(static_cast<size_t>(info->array_size));
  }
  // The program is made current before its uniforms are applied.
  program.use();
  LUM_TRY(program.apply(uniforms));
  quad.draw();
  return {};
}

Status draw_pass(Effect& effect, EffectPass& pass, std::span<const gl::NamedUniform> uniforms_in,
                 const RenderInputs& inputs, const InputSources& sources, TargetTexture target, bool internal_vflip,
                 const CubemapFaces& faces, const ViewSettings* view) {
  default_draw_state();
  const auto channels = resolve_channels(pass, sources, effect.targets(), inputs, effect.fixed_samplers);
  std::vector<gl::NamedUniform> uniforms(uniforms_in.begin(), uniforms_in.end());
  const auto channel_values = channel_uniforms(channels, pass.params);
  uniforms.insert(uniforms.end(), channel_values.begin(), channel_values.end());
  // Pushed after the frame and channel values, so it follows them in the list.
  uniforms.push_back({"internal_vflip", internal_vflip});
  gl::Framebuffer& fb = effect.framebuffer;

  if (target.cube != nullptr) {
    const gl::TextureCube& cube = *target.cube;
    const float size = static_cast<float>(cube.size());
    uniforms.push_back({"uRenderMode", -2});
    uniforms.push_back({"unViewport", gl::Vec4{0.f, 0.f, size, size}});
    // Cubemap passes and SPIR-V VR passes draw their main program into the faces; every other pass
    // needs its VR variant.
    gl::Program& program = pass.type == PassType::Cubemap || pass.spirv_vr
                                     ? pass.m_main_program
                                     : pick(pass.m_main_vr_program, "m_main_vr_program");
    // Everything up to here is shared; each face truncates back to this count before adding its
    // four corners, so the list does not grow from face to face.
    const size_t fixed = uniforms.size();
    for (const CubemapFace& face : faces) {
      LUM_TRY(fb.attach(cube, face.face, 0));
      fb.bind();
      // Each face is cleared to opaque black before drawing.
      fb.clear(0.f, 0.f, 0.f, 1.f);
      uniforms.resize(fixed);
      uniforms.push_back({"unCorners0", column(face.corners, 0)});
      uniforms.push_back({"unCorners1", column(face.corners, 1)});
      uniforms.push_back({"unCorners2", column(face.corners, 2)});
      uniforms.push_back({"unCorners3", column(face.corners, 3)});
      LUM_TRY(draw(program, uniforms, effect.quad));
    }
    // Mipmaps are rebuilt once, after every face has been drawn.
    refresh_mipmaps(cube);
    return {};
  }

  if (target.surface) {
    // The whole surface is drawn over, so it needs no clearing.
    const TargetSurface& surface = *target.surface;
    if (surface.framebuffer != nullptr)
      surface.framebuffer->bind();
    else
      gl::bind_default_framebuffer(surface.width, surface.height);
  } else {
    LUM_TRY(fb.attach(*target.texture_2d, 0));
    fb.bind();
    // 2D targets are cleared to transparent black, unlike cube faces.
    fb.clear(0.f, 0.f, 0.f, 0.f);
  }
  gl::Program* program = &pass.m_main_program;
  if (view != nullptr) {
    uniforms.push_back({"uRenderMode", view->render_mode});
    uniforms.push_back({"uStereoMode", view->stereo_mode});
    uniforms.push_back({"uView0", column(view->view_matrix, 0)});
    uniforms.push_back({"uView1", column(view->view_matrix, 1)});
    uniforms.push_back({"uView2", column(view->view_matrix, 2)});
    uniforms.push_back({"uFovRad", view->fov});
    uniforms.push_back({"uHalfIpd", view->half_ipd});
    // With a view, GLSL passes switch to their equi variant; SPIR-V output passes keep the main
    // program.
    if (!pass.spirv_output) program = &pick(pass.m_main_equi_program, "m_main_equi_program");
  } else {
    uniforms.push_back({"uRenderMode", -1});
  }
  LUM_TRY(draw(*program, uniforms, effect.quad));
  // Only 2D texture targets get mipmaps here; cube targets returned earlier, and surfaces get
  // none.
  if (target.texture_2d != nullptr) refresh_mipmaps(*target.texture_2d);
  return {};
}

}  // namespace

// Targets the texture the pair is not read from: current 0 gives texture 1.
TargetTexture TargetTexture::next_of(const PingPongTexture& pair) {
  const uint8_t next = pair.current() ^ 1;
  return pair.is_cube() ? of(*pair.texture_cube(next)) : of(*pair.texture_2d(next));
}

Status render_pass(Effect& effect, size_t pass_index, std::span<const gl::NamedUniform> frame_values,
                   const RenderInputs& inputs, const InputSources& sources, TargetTexture target,
                   const CubemapFaces& faces, const ViewSettings* view) {
  // A bad index or an empty target panics instead of returning an error.
  if (pass_index >= effect.passes.size() || !target.present()) panic("render_pass target");
  float w = 0.f, h = 0.f;
  if (target.cube != nullptr) {
    w = h = static_cast<float>(target.cube->size());
  } else if (target.surface) {
    w = static_cast<float>(target.surface->width);
    h = static_cast<float>(target.surface->height);
  } else {
    w = static_cast<float>(target.texture_2d->width());
    h = static_cast<float>(target.texture_2d->height());
  }
  std::vector<gl::NamedUniform> uniforms;
  // iResolution goes first, and the frame values follow it.
  uniforms.push_back({"iResolution", gl::Vec3{w, h, 1.f}});
  uniforms.insert(uniforms.end(), frame_values.begin(), frame_values.end());
  EffectPass& pass = effect.passes[pass_index];
  // The flip flag always comes from the pass's 2D pair, even when a cube pair is the target.
  const bool internal_vflip = effect.textures[pass_index].vflip();
  return with_context(draw_pass(effect, pass, uniforms, inputs, sources, target, internal_vflip, faces, view),
                      fmt::format("drawing pass `{}`", pass.pass.name));
}

Status render_effect(Effect& effect, const RenderInputs& inputs, const InputSources& sources, TargetTexture target,
                     const CubemapFaces& faces, bool render_output) {
  const auto frame_values = frame_uniform_values(inputs.frame);
  for (size_t j = 0; j < effect.passes.size(); ++j) {
    // The output pass never flips a pair here; render_chain_output draws it into the chain's pair.
    if (j == effect.output_pass) {
      if (render_output) LUM_TRY(render_pass(effect, j, frame_values, inputs, sources, target, faces, nullptr));
      continue;
    }
    PingPongTexture* pair = &effect.textures[j];
    // Cubemap passes draw into their cube pair instead of the 2D one.
    if (effect.passes[j].type == PassType::Cubemap) {
      if (!effect.cubemap_textures[j]) panic("cubemap pass without its cube pair");
      pair = &*effect.cubemap_textures[j];
    }
    LUM_TRY(render_pass(effect, j, frame_values, inputs, sources, TargetTexture::next_of(*pair), faces, nullptr));
    // Flipped only after a successful draw, so later passes sample the new result.
    pair->flip();
  }
  return {};
}

Status render_chain_output(Effect* last_layer, size_t layer_count, const RenderInputs& inputs,
                           const InputSources& chain_sources, PingPongTexture& chain_2d, PingPongTexture* chain_cube,
                           bool to_cubemap, const CubemapFaces& faces, const ViewSettings* view) {
  // No last layer or no layers means nothing is drawn, which is not an error.
  if (last_layer == nullptr || layer_count == 0) return {};
  Effect& effect = *last_layer;
  InputSources sources = chain_sources;
  // With more than one layer, input 0 reads the current texture of the chain pair of the same
  // kind; a single layer keeps the given sources.
  if (layer_count > 1) {
    const bool cube_input = effect.input_kinds[0] == InputKind::Cubemap;
    if (cube_input) {
      if (chain_cube == nullptr) panic("chain cube pair");
      sources[0] = InputSource::of(*chain_cube->texture_cube(chain_cube->current()));
    } else {
      sources[0] = InputSource::of(*chain_2d.texture_2d(chain_2d.current()));
    }
  }
  PingPongTexture* pair = &chain_2d;
  // A cube-map output draws into the chain's cube pair, which must then exist.
  if (to_cubemap) {
    if (chain_cube == nullptr) panic("chain cube pair");
    pair = chain_cube;
  }
  const auto frame_values = frame_uniform_values(inputs.frame);
  LUM_TRY(render_pass(effect, effect.output_pass, frame_values, inputs, sources, TargetTexture::next_of(*pair), faces,
                      view));
  // Flipped after the draw, so the pair's current texture is the new chain output.
  pair->flip();
  return {};
}

}  // namespace lum::vfx
