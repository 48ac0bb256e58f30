#pragma once
// A shader record built for the GPU: its passes in drawing order, a render-target pair
// per pass (and a cube-map pair per cube-map pass), and the quad they are drawn with.
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "src/asset/manager.hpp"
#include "src/platform/gl/framebuffer.hpp"
#include "src/util/error.hpp"
#include "src/vfx/effect_pass.hpp"
#include "src/vfx/fullscreen_quad.hpp"
#include "src/vfx/ping_pong.hpp"
#include "vitrine/model.hpp"

namespace lum::vfx {

// What a shader expects on one of its four custom inputs.
enum class InputKind : uint8_t { Texture2D, Cubemap };

struct Effect {
  std::vector<EffectPass> passes;  // buffers by name, cube-map passes by name, the image pass
  std::vector<PingPongTexture> textures;                        // one 2D pair per pass
  std::vector<std::optional<PingPongTexture>> cubemap_textures;  // cube-map passes only
  FullscreenQuad quad;
  size_t output_pass = 0;  // the image pass
  std::array<std::optional<InputKind>, 4> input_kinds;
  FixedSamplers fixed_samplers;
  gl::Framebuffer framebuffer;  // reused for every draw

  PassTargets targets() const { return {textures, cubemap_textures}; }
};

struct EffectOptions {
  // Present only for the last layer of the project's output chain: whether the output
  // is a cube map.
  std::optional<bool> output_cubemap;
  bool alpha = false;  // keep the alpha the image pass writes
  std::FILE* diagnostics = stderr;
};

// Stable sort by (sound, buffers by name, cube maps by name, image, common).
void sort_passes(std::vector<vitrine::RenderPass>& passes);

// Per pass that gets an EffectPass (neither sound nor common), in drawing order.
// Errors inside "parsing buffer id" / "parsing cubemap buffer id".
Result<std::vector<std::optional<uint8_t>>> parse_buffer_ids(const std::vector<vitrine::RenderPass>& sorted);
Result<std::vector<std::optional<uint8_t>>> parse_cubemap_buffer_ids(const std::vector<vitrine::RenderPass>& sorted);

// Everything made so far is released on failure. The media of the record must be in
// `assets` already.
Result<Effect> instantiate_effect(std::string_view name, uint32_t width, uint32_t height, vitrine::Shader shader,
                                  const asset::AssetManager& assets, const EffectOptions& options);

}  // namespace lum::vfx
