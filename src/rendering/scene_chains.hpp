#pragma once
// Building the chains of a project: resolution, usage flags, input slots, the layers'
// effects and the render targets.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "src/config/project.hpp"
#include "src/rendering/custom_inputs.hpp"
#include "src/util/error.hpp"
#include "src/vfx/chain.hpp"
#include "src/vfx/ping_pong.hpp"

namespace lum::rendering {

// Makes the effect of one layer at the chain's size; output_cubemap is present only for
// the last layer of the output chain.
using LayerLoader = std::function<Result<vfx::Effect>(const LayerConfig& layer, uint32_t width, uint32_t height,
                                                      std::optional<bool> output_cubemap)>;

struct ChainBuildContext {
  float shader_scale = 1.0f;
  uint32_t width = 0;  // output size of the run
  uint32_t height = 0;
  std::span<const ChainConfig> chains;  // every chain of the scene, in scene order
  const ChainOutput* output = nullptr;
  std::span<const InputSlot> inputs;  // the opened custom inputs
  LayerLoader load_layer;
};

struct BuiltChain {
  vfx::EffectChain chain;
  vfx::ChainSize size;
  std::optional<vfx::PingPongTexture> texture;  // 2D output target, made only for a chain read as one
  vfx::PingPongTexture cubemap;  // cubemap output target, made only for a chain read as one
  // Results passed from one layer to the next, when a later layer reads that kind.
  std::optional<vfx::PingPongTexture> layer_texture;
  std::optional<vfx::PingPongTexture> layer_cubemap;
};

// A chain's 2D output pair (or a layer-to-layer one) at the chain's size.
Result<vfx::PingPongTexture> chain_texture_pair(vfx::ChainSize size);

Result<BuiltChain> build_chain(const ChainConfig& config, const ChainBuildContext& context);

}  // namespace lum::rendering
