/*
 * Turns each layer's cfg entries into constant values or bindings driven by variables. For each
 * entry, the PARAM name is mapped to slots, the expression's variables are found, and the
 * expression is compiled and then tried once with zero inputs. An expression without variables is
 * evaluated again with the given MIDI states to produce constants; any other is registered under
 * every variable it reads. The first failing entry aborts the whole binding.
 */
#include "src/rendering/params/bindings.hpp"

#include <fmt/format.h>

namespace lum::rendering {
namespace {

// ParamSlot stores each index in a uint8_t, so 256 values are all that each index can hold.
constexpr std::size_t slot_limit = 256;

// The slots of every PARAM of the layer with this name, over all its passes.
Result<std::vector<ParamSlot>> slots_named(const LayerParamSource& layer, std::size_t chain, std::size_t layer_index,
                                           const std::string& name) {
  std::vector<ParamSlot> slots;
  for (std::size_t pass = 0; pass < layer.pass_params.size(); ++pass) {
    const auto& params = layer.pass_params[pass];
    for (std::size_t param = 0; param < params.size(); ++param) {
      // The same name in several passes yields one slot for each of those passes.
      if (params[param] != name) continue;
      // Wrapping an index would write another PARAM's value.
      if (chain >= slot_limit || layer_index >= slot_limit || pass >= slot_limit || param >= slot_limit)
        return failf("param {} cannot be addressed: chain {}, layer {}, pass {}, param {} (at most 256 each)", name,
                     chain, layer_index, pass, param);
      slots.push_back(ParamSlot{static_cast<std::uint8_t>(chain), static_cast<std::uint8_t>(layer_index),
                                static_cast<std::uint8_t>(pass), static_cast<std::uint8_t>(param)});
    }
  }
  // A cfg entry that names no PARAM of the layer is an error, not silently ignored.
  if (slots.empty()) return failf("shader doesn't have mapped param: {}", name);
  return slots;
}

}  // namespace

Result<BoundParams> bind_layer_params(std::span<const std::vector<LayerParamSource>> chains,
                                      std::span<const ruvo::MidiChannelState, ruvo::midi_channel_count> midi_states) {
  BoundParams out;
  for (std::size_t c = 0; c < chains.size(); ++c) {
    for (std::size_t l = 0; l < chains[c].size(); ++l) {
      const LayerParamSource& layer = chains[c][l];
      for (const auto& [name, text] : layer.cfg) {
        std::vector<ParamSlot> slots = LUM_TRY(slots_named(layer, c, l, name));
        std::vector<ParamVar> vars = LUM_TRY_CTX(find_param_vars(text), "Ch(\\d+)(Cc|Vel)(\\d+)");
        ParamFn fn = LUM_TRY(compile_param_expr(text, vars));
        // The zero-input trial runs before the constant path, so a constant expression is
        // evaluated both with zeros and with the real MIDI states.
        LUM_TRY_CTX(check_param_expr(fn), fmt::format("param {}: {}", name, text));

        if (vars.empty()) {
          ParamInputs in{.midi = midi_states};
          // The scalars are zero because only midi is set, and every slot of the name gets the
          // same value.
          float value = LUM_TRY_CTX(fn.try_eval(in), fmt::format("param {}: {}", name, text));
          for (ParamSlot s : slots) out.constants.push_back(ConstantParam{s, value});
          continue;
        }
        // Every (variable, slot) pair gets a function of its own with its own slots.
        for (ParamVar v : vars) {
          auto& list = out.deps[v];
          // ParamBinding holds fn by value: a text reading two variables, bound to a name found in
          // two passes, yields four independent copies, each with its own warning flag.
          for (ParamSlot s : slots) list.push_back(ParamBinding{fn, s});
        }
      }
    }
  }
  return out;
}

}  // namespace lum::rendering
