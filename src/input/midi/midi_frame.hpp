#pragma once
// The MIDI part of a rendered frame after the source has given its messages: they are
// applied, the MIDI texture is replaced with the state, then the note timers advance
// (so the texture shows the values before this frame's advance).
#include <span>

#include "kessel/midi_input.hpp"
#include "narvo/high_lvl_msg.hpp"
#include "src/platform/gl/texture_2d.hpp"

namespace lum::input {

void update_midi_input(kessel::MidiInput& midi, std::span<const narvo::ChanHighLvlMsg> messages,
                       platform::gl::Texture2D& texture);

}  // namespace lum::input
