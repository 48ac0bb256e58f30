#pragma once
// A chain of layer effects: what its four input slots are bound to, the effect of
// each layer, and whether other chains read it as a 2D texture or as a cubemap. The
// scene keeps the chain's render targets beside it.
#include <span>
#include <string>
#include <vector>

#include "src/util/error.hpp"
#include "src/vfx/chain_input.hpp"
#include "src/vfx/effect.hpp"

namespace lum::vfx {

struct EffectChain {
  std::string id;
  ChainInputs inputs;
  std::vector<Effect> layers;  // at least one
  std::vector<std::string> layer_names;  // each layer's shader name, for messages
  bool used_as_texture = false;
  bool used_as_cubemap = false;

  // The layer whose input slots receive the chain's inputs.
  Effect& first_layer() { return layers.front(); }
  const Effect& first_layer() const { return layers.front(); }
  // The layer whose output pass is the chain's output.
  Effect& last_layer() { return layers.back(); }
  const Effect& last_layer() const { return layers.back(); }
};

// Whether the effect's output pass can be drawn into the faces of a cubemap.
bool renders_cubemap_output(const Effect& effect);

// Whether the layer reads its input slot 0 as a cubemap (the previous layer's result
// then comes from a cubemap).
bool reads_cubemap_input0(const Effect& effect);

// Cubemap consistency of all chains, the first failure ends it: for each chain the
// cube output of the output chain, then each bound slot its first layer declares.
// After those, every chain rendered as a cube for a reader, and every layer reading
// the layer before it as a cube, must have an output pass that can render one.
Status check_chain_cubemaps(std::span<const EffectChain> chains, size_t output_chain, bool output_cubemap);

}  // namespace lum::vfx
