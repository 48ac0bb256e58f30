/*
 * Feeds frame events into the scene's list of changed variables and runs the parameter update over
 * that list. Note and control-change messages become ParamVar entries, the update adds the scalar
 * variables, and evaluate_changed runs the bindings in scene.param_deps, reading and writing
 * values through param_value.
 */
#include "src/rendering/param_eval.hpp"

#include "narvo/msg_text.hpp"
#include "src/util/log.hpp"

namespace lum::rendering {

namespace {

constexpr std::string_view log_target = "lumatrope::rendering";

}  // namespace

void mark_note_changed(Scene& scene, uint8_t channel, uint8_t note) {
  // Duplicates are allowed, since evaluate_changed evaluates each slot at most once per call.
  scene.changed_vars.push_back(ParamVar::velocity(channel, note));
}

void mark_controller_changed(Scene& scene, uint8_t channel, uint8_t controller) {
  scene.changed_vars.push_back(ParamVar::controller(channel, controller));
}

void mark_changed_vars(std::vector<ParamVar>& changed, std::span<const narvo::ChanHighLvlMsg> messages) {
  // Checked once before the loop, so no message text is built when trace logging is off.
  const bool trace = log::enabled(log::Level::Trace, log_target);
  for (const auto& m : messages) {
    if (trace) log::write(log::Level::Trace, log_target, "msg: " + narvo::to_text(m));
    if (const auto* on = std::get_if<narvo::NoteOn>(&m.msg)) {
      changed.push_back(ParamVar::velocity(m.channel, static_cast<uint8_t>(on->pitch)));
    } else if (const auto* off = std::get_if<narvo::NoteOff>(&m.msg)) {
      // A note off marks the same velocity variable as a note on for that pitch.
      changed.push_back(ParamVar::velocity(m.channel, static_cast<uint8_t>(off->pitch)));
    } else if (const auto* cc = std::get_if<narvo::ControlChange>(&m.msg)) {
      changed.push_back(ParamVar::controller(m.channel, cc->cc));
    }
  }
}

float& param_value(Scene& scene, ParamSlot slot) {
  // Each index is checked at its own level, so the panic names which part of the slot is out of
  // range.
  if (slot.chain >= scene.chains.size()) panic("param slot chain");
  auto& layers = scene.chains[slot.chain].layers;
  if (slot.layer >= layers.size()) panic("param slot layer");
  auto& passes = layers[slot.layer].passes;
  if (slot.pass >= passes.size()) panic("param slot pass");
  auto& params = passes[slot.pass].params;
  if (slot.param >= params.size()) panic("param slot param");
  return params[slot.param].value;
}

void update_params(Scene& scene, const ParamInputs& inputs) {
  // The scalars are appended after any MIDI variables already marked, so bindings of those MIDI
  // variables are evaluated first.
  for (SceneVarKind kind : scene_var_kinds) scene.changed_vars.push_back(ParamVar::scene(kind));
  // The getter's deduced return type is float, so it passes a copy of the current value, which is
  // kept if the evaluation fails.
  evaluate_changed(
      scene.changed_vars, scene.param_deps, inputs, [&](ParamSlot slot) { return param_value(scene, slot); },
      [&](ParamSlot slot, float value) { param_value(scene, slot) = value; });
}

}  // namespace lum::rendering
