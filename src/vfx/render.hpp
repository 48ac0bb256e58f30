#pragma once
// Drawing effects frame by frame: every pass into its own pair, the output pass into a
// target of the caller's, a chain's last layer into the chain's own pair.
#include <cstddef>
#include <optional>
#include <span>

#include "src/platform/gl/framebuffer.hpp"
#include "src/platform/gl/texture_2d.hpp"
#include "src/platform/gl/texture_cube.hpp"
#include "src/util/error.hpp"
#include "src/vfx/effect.hpp"
#include "src/vfx/render_inputs.hpp"
#include "src/vfx/render_view.hpp"

namespace lum::vfx {

// A framebuffer of the caller's, drawn over width x height without being cleared first:
// the window's own when `framebuffer` is null.
struct TargetSurface {
  const gl::Framebuffer* framebuffer = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
};

// A 2D texture, a cube map drawn face by face, or a surface.
struct TargetTexture {
  const gl::Texture2D* texture_2d = nullptr;
  const gl::TextureCube* cube = nullptr;
  std::optional<TargetSurface> surface;
  static TargetTexture of(const gl::Texture2D& t) { return {&t, nullptr, std::nullopt}; }
  static TargetTexture of(const gl::TextureCube& t) { return {nullptr, &t, std::nullopt}; }
  static TargetTexture of(TargetSurface s) { return {nullptr, nullptr, s}; }
  // The pair's next render target.
  static TargetTexture next_of(const PingPongTexture& pair);
  bool present() const { return texture_2d != nullptr || cube != nullptr || surface.has_value(); }
};

// Draws every pass in drawing order into its pair (flipping it after the draw), and the
// output pass into `target` when `render_output` is set. A pass reads this frame's
// result of the passes before it and last frame's of itself and those after it.
// A draw the GL layer refuses (a uniform of another type, an incomplete target) ends
// the frame of this effect with that error.
Status render_effect(Effect& effect, const RenderInputs& inputs, const InputSources& sources, TargetTexture target,
                     const CubemapFaces& faces, bool render_output);

// Draws the output pass of a chain's last layer into the chain's 2D pair, or into its
// cube pair when `to_cubemap`; then that pair flips. With more than one layer the
// layer's input 0 is the chain's current result. `view`: the output chain's final view.
Status render_chain_output(Effect* last_layer, size_t layer_count, const RenderInputs& inputs,
                           const InputSources& chain_sources, PingPongTexture& chain_2d, PingPongTexture* chain_cube,
                           bool to_cubemap, const CubemapFaces& faces, const ViewSettings* view);

// One pass into one target, with iResolution in front of `frame_values`.
Status render_pass(Effect& effect, size_t pass_index, std::span<const gl::NamedUniform> frame_values,
                   const RenderInputs& inputs, const InputSources& sources, TargetTexture target,
                   const CubemapFaces& faces, const ViewSettings* view);

}  // namespace lum::vfx
