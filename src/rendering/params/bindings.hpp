#pragma once
// Binding the layers' `cfg` expressions to the PARAMs of their effects.
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ruvo/midi_channel_state.hpp"
#include "src/rendering/params/param_fn.hpp"
#include "src/rendering/params/param_var.hpp"
#include "src/util/error.hpp"

namespace lum::rendering {

// Address of one PARAM value: chain, layer, pass of the layer's effect, and
// index in the pass's PARAM list.
struct ParamSlot {
  std::uint8_t chain = 0;
  std::uint8_t layer = 0;
  std::uint8_t pass = 0;
  std::uint8_t param = 0;
  bool operator==(const ParamSlot&) const = default;
  std::uint32_t key() const {
    return std::uint32_t{chain} << 24 | std::uint32_t{layer} << 16 | std::uint32_t{pass} << 8 | param;
  }
};

struct ParamBinding {
  ParamFn function;
  ParamSlot slot;
};

// Variable -> the functions to evaluate when it changes, in registration order.
using ParamDeps = std::unordered_map<ParamVar, std::vector<ParamBinding>, ParamVarHash>;

// Evaluates the bindings of every changed variable in order of arrival, each parameter
// at most once, and drains the list. `get(slot)` and `set(slot, value)` reach the
// parameter's value; a failing evaluation keeps it (and warns once per function).
template <class Get, class Set>
void evaluate_changed(std::vector<ParamVar>& changed, ParamDeps& deps, const ParamInputs& inputs, Get&& get,
                      Set&& set) {
  std::vector<ParamVar> vars;
  vars.swap(changed);
  std::unordered_set<std::uint32_t> done;
  for (const ParamVar var : vars) {
    const auto it = deps.find(var);
    if (it == deps.end()) continue;
    for (ParamBinding& binding : it->second) {
      if (!done.insert(binding.slot.key()).second) continue;
      set(binding.slot, binding.function.eval(inputs, get(binding.slot)));
    }
  }
}

struct ConstantParam {
  ParamSlot slot;
  float value = 0.0f;
};

// What binding needs of one layer of a built chain.
struct LayerParamSource {
  // The PARAM names of every pass of the layer's effect, in pass order, each
  // pass's names in declaration order.
  std::vector<std::vector<std::string>> pass_params;
  // The layer's cfg entries (PARAM name, expression text) in the map's order.
  std::vector<std::pair<std::string, std::string>> cfg;
};

struct BoundParams {
  ParamDeps deps;
  // To be written into the PARAMs once the scene is otherwise complete.
  std::vector<ConstantParam> constants;
};

// Binds every cfg entry of every layer (chains in scene order, each a list of
// layers). An expression without variables is evaluated once with the given
// MIDI states and zero scalars; the others are compiled once per variable read
// and per PARAM slot of that name and registered in `deps`. Every expression is
// tried once with zero inputs, so one that cannot yield a number fails here.
Result<BoundParams> bind_layer_params(std::span<const std::vector<LayerParamSource>> chains,
                                      std::span<const ruvo::MidiChannelState, ruvo::midi_channel_count> midi_states);

}  // namespace lum::rendering
