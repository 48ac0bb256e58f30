/*
 * Checks that every place a chain is read as a cubemap or as a 2D texture matches what the
 * producing chain or layer can render, and returns the first mismatch as an error message.
 * check_chain_cubemaps walks the chains twice. The first pass checks the output chain's cube
 * request and, through check_slot, each bound slot the first layer declares. The second pass
 * checks the cube targets implied by used_as_cubemap and by one layer reading the previous layer
 * as a cube.
 */
#include "src/vfx/chain.hpp"

#include <fmt/format.h>

namespace lum::vfx {
namespace {

Status check_slot(const EffectChain& chain, std::span<const EffectChain> chains, InputKind wanted,
                  const ChainInputSource& source) {
  const bool is_chain = source.kind == ChainInputKind::Chain;
  const bool is_2d_input = source.kind == ChainInputKind::Video || source.kind == ChainInputKind::Image;
  // A cubemap slot accepts a Cubemap source, or a chain source with the cubemap flag whose last
  // layer renders cube output; video and image sources are flat and are refused.
  if (wanted == InputKind::Cubemap) {
    if (is_2d_input) return failf("chain `{}` needs input `{}` to be a cubemap, but it's a texture", chain.id, source.id);
    if (is_chain && !source.cubemap)
      return failf("chain `{}` needs input `{}` to be a cubemap. set `cubemap: true`", chain.id, source.id);
    if (is_chain && !renders_cubemap_output(chains[source.index].last_layer()))
      return failf("chain `{}` needs input `{}` to be a cubemap, but it doesn't support cubemap output (mainVR)",
                   chain.id, source.id);
    return {};
  }
  // A texture slot refuses both a chain read through its cube target and a Cubemap source.
  if (is_chain && source.cubemap)
    return failf("chain `{}` needs input `{}` to be a texture. remove `cubemap: true`", chain.id, source.id);
  if (source.kind == ChainInputKind::Cubemap)
    return failf("chain `{}` needs input `{}` to be a texture, but it's a cubemap", chain.id, source.id);
  return {};
}

}  // namespace

bool renders_cubemap_output(const Effect& effect) { return effect.passes[effect.output_pass].renders_cubemap(); }

bool reads_cubemap_input0(const Effect& effect) { return effect.input_kinds[0] == InputKind::Cubemap; }

Status check_chain_cubemaps(std::span<const EffectChain> chains, size_t output_chain, bool output_cubemap) {
  for (size_t i = 0; i < chains.size(); ++i) {
    const EffectChain& chain = chains[i];
    // This applies only to the output chain, and only when cubemap output was requested.
    if (i == output_chain && output_cubemap && !renders_cubemap_output(chain.last_layer()))
      return failf(
          "cubemap output requested from output chain `{}` but it doesn't support cubemap output (mainVR). remove "
          "`cubemap: true` (or --vr flag) or add a mainVR function to your shader.",
          chain.id);
    for (size_t k = 0; k < chain.inputs.size(); ++k) {
      const auto& wanted = chain.first_layer().input_kinds[k];
      // Unbound slots, and slots the first layer declares no kind for, are skipped.
      if (!chain.inputs[k] || !wanted) continue;
      LUM_TRY(check_slot(chain, chains, *wanted, *chain.inputs[k]));
    }
  }
  // A chain read with `cubemap: true` is drawn into its cube target every frame, even
  // when the reader does not declare that slot; the same goes for the result of a layer
  // that the next layer reads as a cubemap. Refuse what would fail on the first frame.
  for (const EffectChain& chain : chains) {
    if (chain.used_as_cubemap && !renders_cubemap_output(chain.last_layer()))
      return failf("chain `{}` is read as a cubemap (`cubemap: true`), but it doesn't support cubemap output (mainVR)",
                   chain.id);
    // The loop starts at 1 because layer 0 takes the chain's inputs rather than a previous layer's
    // result.
    for (size_t k = 1; k < chain.layers.size(); ++k) {
      if (!reads_cubemap_input0(chain.layers[k]) || renders_cubemap_output(chain.layers[k - 1])) continue;
      return failf(
          "chain `{}`: layer `{}` reads the layer before it as a cubemap, but `{}` doesn't support cubemap output "
          "(mainVR)",
          chain.id, chain.layer_names[k], chain.layer_names[k - 1]);
    }
  }
  return {};
}

}  // namespace lum::vfx
