#pragma once
// The decoded form of a MIDI channel message: typed fields, values normalised.
// The variant's index is the message kind (0 note on .. 6 channel aftertouch).
#include <cstdint>
#include <optional>
#include <variant>

#include "narvo/low_lvl_msg.hpp"

namespace lum::narvo {

struct NoteOn {
  std::int16_t pitch = 0;
  std::uint8_t vel = 0;  // raw 0-127
  // Note length in clip ticks (8192 a beat); only the clip loader knows it.
  std::optional<std::int32_t> len;
  friend bool operator==(const NoteOn&, const NoteOn&) = default;
};
struct NoteOff {
  std::int16_t pitch = 0;
  std::uint8_t vel = 0;  // raw release velocity
  friend bool operator==(const NoteOff&, const NoteOff&) = default;
};
struct ControlChange {
  std::uint8_t cc = 0;
  float val = 0.0f;  // value / 127
  friend bool operator==(const ControlChange&, const ControlChange&) = default;
};
struct ProgramChange {
  std::uint8_t prog = 0;
  friend bool operator==(const ProgramChange&, const ProgramChange&) = default;
};
struct PitchBend {
  float semitones = 0.0f;  // -12 .. +12
  friend bool operator==(const PitchBend&, const PitchBend&) = default;
};
struct PolyphonicAftertouch {
  std::int16_t pitch = 0;
  float val = 0.0f;  // pressure / 127
  friend bool operator==(const PolyphonicAftertouch&, const PolyphonicAftertouch&) = default;
};
struct ChannelAftertouch {
  float val = 0.0f;  // pressure / 127
  friend bool operator==(const ChannelAftertouch&, const ChannelAftertouch&) = default;
};

using HighLvlMsg =
    std::variant<NoteOn, NoteOff, ControlChange, ProgramChange, PitchBend, PolyphonicAftertouch, ChannelAftertouch>;

struct ChanHighLvlMsg {
  std::uint8_t channel = 0;  // 0-15
  HighLvlMsg msg;
  friend bool operator==(const ChanHighLvlMsg&, const ChanHighLvlMsg&) = default;
};

// Decodes a channel message; the channel is the status's low nibble. A status below
// 0x80 or a system message (0xF0 and up) is a broken invariant: callers filter them.
ChanHighLvlMsg to_high_lvl(LowLvlMsg m);

// The 14-bit bend value (d2 * 128 + d1) in semitones: 0 -> -12, 8192 -> 0, 16383 -> +12.
float pitch_bend_semitones(std::uint8_t d1, std::uint8_t d2);

// A data byte as a float fraction of 127 (127 -> exactly 1.0).
float unit_value(std::uint8_t byte);

}  // namespace lum::narvo
