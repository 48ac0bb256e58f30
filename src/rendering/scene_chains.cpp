#include "src/rendering/scene_chains.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "src/rendering/scene_text.hpp"
#include "src/util/log.hpp"

namespace lum::rendering {

namespace gl = platform::gl;

namespace {

constexpr std::string_view log_target = "lumatrope::rendering::scene";

void set_usage_flags(vfx::EffectChain& chain, std::span<const ChainConfig> chains) {
  for (const ChainConfig& other : chains)
    for (const auto& ref : other.inputs) {  // every entry, also past the fourth
      if (!ref || ref->id != chain.id) continue;
      (ref->cubemap ? chain.used_as_cubemap : chain.used_as_texture) = true;
    }
}

Result<vfx::ChainInputs> bind_inputs(const ChainConfig& config, const ChainBuildContext& context) {
  vfx::ChainInputs slots;
  for (size_t k = 0; k < std::min<size_t>(config.inputs.size(), slots.size()); ++k) {
    const auto& ref = config.inputs[k];
    if (!ref) continue;
    const auto input = std::find_if(context.inputs.begin(), context.inputs.end(),
                                    [&](const InputSlot& s) { return s.id == ref->id; });
    if (input != context.inputs.end()) {
      if (ref->cubemap && input->kind != vfx::ChainInputKind::Cubemap)
        return failf("referenced input `{}` doesn't support cubemap output (mainVR). remove `cubemap: true`", ref->id);
      slots[k] = vfx::ChainInputSource{input->kind, input->index, false, ref->id};
      continue;
    }
    const auto chain = std::find_if(context.chains.begin(), context.chains.end(),
                                    [&](const ChainConfig& c) { return c.id == ref->id; });
    if (chain == context.chains.end()) return failf("referenced input doesn't exist: {}", ref->id);
    slots[k] = vfx::ChainInputSource{vfx::ChainInputKind::Chain,
                                     static_cast<uint32_t>(chain - context.chains.begin()), ref->cubemap, ref->id};
  }
  return slots;
}

Result<std::vector<vfx::Effect>> instantiate_layer_effects(const ChainConfig& config, vfx::ChainSize size,
                                                           std::optional<bool> output_cubemap,
                                                           const ChainBuildContext& context) {
  std::vector<vfx::Effect> effects;
  for (size_t i = 0; i < config.layers.size(); ++i) {
    const bool last = i + 1 == config.layers.size();
    auto effect = context.load_layer(config.layers[i], size.width, size.height, last ? output_cubemap : std::nullopt);
    if (!effect) {
      std::vector<std::string> names;
      for (const LayerConfig& layer : config.layers) names.push_back(layer.fx);
      return std::unexpected(
          std::move(effect).error().context(fmt::format("instantiating shader chain failed: {}", debug_list(names))));
    }
    effects.push_back(std::move(*effect));
  }
  return effects;
}

Result<vfx::PingPongTexture> cube_pair(vfx::ChainSize size) {
  return vfx::PingPongTexture::new_cube(std::max(size.width, size.height), gl::Mipmaps::One, false);
}

Status make_targets(BuiltChain& built, vfx::ChainSize size) {
  // Other chains may read a chain's 2D pair before it is first drawn, so a chain read as
  // a texture has it from the start. The output chain's is made when a frame composites
  // it (the render does that): shown 1:1 the output is drawn straight into the window,
  // and two float textures of the output size are no small thing (253 MiB at 3840x2160).
  if (built.chain.used_as_texture) built.texture = LUM_TRY(chain_texture_pair(size));
  // Only a chain read as a cubemap is ever drawn into its cube pair, and six float faces
  // of max(W, H) are the largest thing a scene holds (2.8 GiB a pair at 3840x2160).
  if (built.chain.used_as_cubemap) built.cubemap = LUM_TRY(cube_pair(size));
  const auto& layers = built.chain.layers;
  for (size_t k = 1; k < layers.size(); ++k) {
    auto& pair = vfx::reads_cubemap_input0(layers[k]) ? built.layer_cubemap : built.layer_texture;
    if (!pair) pair = LUM_TRY(vfx::reads_cubemap_input0(layers[k]) ? cube_pair(size) : chain_texture_pair(size));
  }
  return {};
}

}  // namespace

Result<vfx::PingPongTexture> chain_texture_pair(vfx::ChainSize size) {
  return vfx::PingPongTexture::new_2d(size.width, size.height, gl::Mipmaps::One, false);
}

Result<BuiltChain> build_chain(const ChainConfig& config, const ChainBuildContext& context) {
  const vfx::ChainSize size = vfx::chain_resolution(context.width, context.height, config.scale, context.shader_scale);
  LUM_INFO("texture resolution for chain `{}`: {}x{}", config.id, size.width, size.height);

  BuiltChain built;
  built.size = size;
  built.chain.id = config.id;
  set_usage_flags(built.chain, context.chains);
  const bool is_output = config.id == context.output->id;
  const std::optional<bool> output_cubemap = is_output ? std::optional(context.output->cubemap) : std::nullopt;
  built.chain.inputs = LUM_TRY(bind_inputs(config, context));
  built.chain.layers = LUM_TRY(instantiate_layer_effects(config, size, output_cubemap, context));
  for (const LayerConfig& layer : config.layers) built.chain.layer_names.push_back(layer.fx);
  LUM_TRY_CTX(make_targets(built, size),
              fmt::format("creating the render targets of chain `{}` ({}x{})", config.id, size.width, size.height));
  return built;
}

}  // namespace lum::rendering
