#include "src/rendering/scene_render.hpp"

#include <epoxy/gl.h>

#include "src/rendering/scene_chains.hpp"
#include "src/rendering/scene_view.hpp"
#include "src/vfx/frame_uniforms.hpp"
#include "src/vfx/render.hpp"

namespace lum::rendering {

namespace gl = platform::gl;

namespace {

vfx::InputSource current_of(const vfx::PingPongTexture& pair) {
  return pair.is_cube() ? vfx::InputSource::of(*pair.texture_cube(pair.current()))
                        : vfx::InputSource::of(*pair.texture_2d(pair.current()));
}

vfx::InputSources resolve_inputs(const Scene& scene, const vfx::EffectChain& chain) {
  vfx::InputSources out{};
  for (size_t k = 0; k < chain.inputs.size(); ++k) {
    if (!chain.inputs[k]) continue;
    const vfx::ChainInputSource& src = *chain.inputs[k];
    switch (src.kind) {
      case vfx::ChainInputKind::Video: out[k] = vfx::InputSource::of(scene.video_inputs[src.index].texture()); break;
      case vfx::ChainInputKind::Image: out[k] = vfx::InputSource::of(scene.image_textures[src.index]); break;
      case vfx::ChainInputKind::Cubemap: out[k] = vfx::InputSource::of(scene.cubemap_textures[src.index]); break;
      case vfx::ChainInputKind::Chain:
        // The pair's current texture: this frame's result for chains drawn before,
        // last frame's for this chain and those after it.
        if (src.cubemap) {
          out[k] = current_of(scene.chain_cubemaps[src.index]);
        } else {
          const auto& pair = scene.chain_textures[src.index];
          if (!pair) panic("2D pair of a chain read as a texture");
          out[k] = current_of(*pair);
        }
        break;
    }
  }
  return out;
}

// Where layer k (k >= 1) reads the result of the layer before it.
vfx::PingPongTexture& layer_pair(Scene& scene, size_t chain, const vfx::Effect& layer) {
  auto& pair = vfx::reads_cubemap_input0(layer) ? scene.layer_cubemaps[chain] : scene.layer_textures[chain];
  if (!pair) panic("layer pair of chain");
  return *pair;
}

// The output chain's picture can be drawn straight into the frame target, without its
// own texture and the composite, when that shows it 1:1 and nothing reads the texture:
// the pixels are the same, as the composite copies each texel alone at the same size.
bool draws_output_directly(const Scene& scene, size_t i, const FrameTarget& target) {
  if (i != scene.output_chain || scene.chains[i].used_as_texture || scene.quad_renderer.vflip()) return false;
  return scene.chain_sizes[i] == vfx::ChainSize{target.width, target.height};
}

// The chain's 2D pair, made the first time a frame needs it (the output chain's, once
// it is composited) and kept from then on.
Result<vfx::PingPongTexture*> texture_pair(Scene& scene, size_t i) {
  auto& pair = scene.chain_textures[i];
  if (!pair) pair = LUM_TRY_CTX(chain_texture_pair(scene.chain_sizes[i]), "creating the output texture");
  return &*pair;
}

Status render_chain(Scene& scene, size_t i, const vfx::RenderInputs& inputs, const FrameTarget& target) {
  vfx::EffectChain& chain = scene.chains[i];
  const vfx::InputSources chain_sources = resolve_inputs(scene, chain);
  const size_t n = chain.layers.size();

  // Every layer draws its passes; all but the last also draw their output pass for the
  // next layer.
  vfx::InputSources sources = chain_sources;
  for (size_t k = 0; k < n; ++k) {
    if (k > 0) sources[0] = current_of(layer_pair(scene, i, chain.layers[k]));
    if (k + 1 < n) {
      vfx::PingPongTexture& next = layer_pair(scene, i, chain.layers[k + 1]);
      LUM_TRY(vfx::render_effect(chain.layers[k], inputs, sources, vfx::TargetTexture::next_of(next),
                                 scene.cubemap_faces, true));
      next.flip();
    } else {
      LUM_TRY(vfx::render_effect(chain.layers[k], inputs, sources, vfx::TargetTexture{}, scene.cubemap_faces, false));
    }
  }

  // The last layer's output pass into each output target that is used. Input 0 stays the
  // layer before it (or the chain's input 0), however often it is drawn.
  vfx::Effect& last = chain.last_layer();
  const auto frame_values = vfx::frame_uniform_values(inputs.frame);
  const auto draw_output = [&](vfx::PingPongTexture& pair, const ViewSettings* view) -> Status {
    LUM_TRY(vfx::render_pass(last, last.output_pass, frame_values, inputs, sources, vfx::TargetTexture::next_of(pair),
                             scene.cubemap_faces, view));
    pair.flip();
    return {};
  };
  if (chain.used_as_texture) LUM_TRY(draw_output(*LUM_TRY(texture_pair(scene, i)), nullptr));
  if (chain.used_as_cubemap) LUM_TRY(draw_output(scene.chain_cubemaps[i], nullptr));
  if (i != scene.output_chain) return {};
  if (draws_output_directly(scene, i, target))
    return vfx::render_pass(last, last.output_pass, frame_values, inputs, sources,
                            vfx::TargetTexture::of(vfx::TargetSurface{target.framebuffer, target.width, target.height}),
                            scene.cubemap_faces, &scene.view);
  vfx::PingPongTexture& out = *LUM_TRY(texture_pair(scene, i));
  LUM_TRY(draw_output(out, &scene.view));
  // Composite at once, before the chains after it draw.
  target.bind();
  return with_context(scene.quad_renderer.draw(*out.texture_2d(out.current()), 1.0f), "compositing the output chain");
}

}  // namespace

void FrameTarget::bind() const {
  if (framebuffer == nullptr)
    gl::bind_default_framebuffer(width, height);
  else
    framebuffer->bind();
}

Status render_scene_frame(Scene& scene, const FrameTarget& target, const vfx::RenderInputs& inputs) {
  target.bind();
  // A target the output is drawn straight into is covered whole; clearing it first is
  // work for nothing.
  if (!draws_output_directly(scene, scene.output_chain, target)) {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  rotate_view(scene.view);
  for (size_t i = 0; i < scene.chains.size(); ++i)
    LUM_TRY_CTX(render_chain(scene, i, inputs, target), fmt::format("rendering chain `{}`", scene.chains[i].id));
  return {};
}

bool update_video_inputs(Scene& scene, const std::atomic<bool>& stop) {
  for (video::VideoInput& input : scene.video_inputs)
    if (!input.update(stop)) return false;
  return true;
}

Status render_scene(Scene& scene, const platform::Display& display, const vfx::RenderInputs& inputs,
                    const std::atomic<bool>& stop) {
  if (!update_video_inputs(scene, stop)) return {};
  const platform::DrawableSize size = display.drawable_size();
  LUM_TRY(render_scene_frame(scene, FrameTarget{nullptr, size.width, size.height}, inputs));
  display.swap();
  return {};
}

}  // namespace lum::rendering
