#pragma once
// The per-frame parameter step: MIDI messages mark their variables as changed, then
// every parameter whose expression reads a changed variable is evaluated once and its
// value stored in its pass, which uploads it at its next draw.
#include <cstdint>
#include <span>
#include <vector>

#include "narvo/high_lvl_msg.hpp"
#include "src/rendering/params/param_fn.hpp"
#include "src/rendering/scene.hpp"

namespace lum::rendering {

// For the MIDI messages due in this frame: a note on or off, and a control change.
// Other messages change no expression variable.
void mark_note_changed(Scene& scene, uint8_t channel, uint8_t note);
void mark_controller_changed(Scene& scene, uint8_t channel, uint8_t controller);

// The messages due in this frame, in order: each is logged at trace level ("msg: " and
// its text form) and the variable it changes, if any, is appended to `changed`.
void mark_changed_vars(std::vector<ParamVar>& changed, std::span<const narvo::ChanHighLvlMsg> messages);

// Marks the four scalar variables as changed (they count as changed in every frame),
// then evaluates the bindings of every changed variable in order of arrival, each
// parameter at most once, and drains the list. An evaluation that fails keeps the
// parameter's value and is warned about once per function.
void update_params(Scene& scene, const ParamInputs& inputs);

// The value a slot addresses; a slot outside the scene is a broken invariant.
float& param_value(Scene& scene, ParamSlot slot);

}  // namespace lum::rendering
