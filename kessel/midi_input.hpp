#pragma once
// The run's MIDI state block: the channel states that expressions read and the floats
// that the MIDI texture shows, advanced once per rendered frame.
#include <array>
#include <cstdint>
#include <span>

#include "narvo/high_lvl_msg.hpp"
#include "ruvo/midi_channel_state.hpp"

namespace lum::kessel {

// 16 channels x 5 rows x 128 columns, channel-major: texture row y is row y % 5 of
// channel y / 5. Rows: 0 note velocity, 1 seconds since the note-on, 2 gate,
// 3 controller value, 4 program / pitch bend / channel pressure / poly pressure.
struct MidiInputState {
  static constexpr std::size_t width = 128;
  static constexpr std::size_t rows_per_channel = 5;
  static constexpr std::size_t height = 16 * rows_per_channel;

  // Untouched notes look played and released long ago.
  std::array<float, width * height> values = initial_values();

  static constexpr std::size_t index(std::size_t channel, std::size_t row, std::size_t column) {
    return channel * rows_per_channel * width + row * width + column;
  }
  float& at(std::size_t channel, std::size_t row, std::size_t column) { return values[index(channel, row, column)]; }
  float at(std::size_t channel, std::size_t row, std::size_t column) const {
    return values[index(channel, row, column)];
  }

  static constexpr std::array<float, width * height> initial_values() {
    std::array<float, width * height> v{};
    for (std::size_t c = 0; c < 16; ++c)
      for (std::size_t k = 0; k < width; ++k) {
        v[index(c, 1, k)] = 101.0f;
        v[index(c, 2, k)] = 100.0f;
      }
    return v;
  }
};

struct MidiInput {
  std::array<ruvo::MidiChannelState, ruvo::midi_channel_count> channels{};
  MidiInputState input;
  float frame_dt = 0.0f;  // 1 / fps
  // Set once a MIDI file plays (bpm / 60 x 8192); gives clip notes a negative gate.
  float ticks_per_second = 0.0f;
};

MidiInput make_midi_input(std::uint16_t fps);

// Applies one message to the texture floats and the channel states. A note-on's gate is
// 1.0, or minus its duration in seconds when it carries a length and the clip rate is
// known. Stores whose channel, pitch or controller fall outside the records are skipped.
void apply_midi_message(MidiInput& midi, const narvo::ChanHighLvlMsg& msg);

// Moves every note time and gate on by one frame.
void advance_note_timers(MidiInput& midi);

}  // namespace lum::kessel
