/*
 * Writes decoded channel messages into the texture floats and the matching channel states, and
 * moves each note's time and gate rows on by one frame per call. make_midi_input sets the frame
 * step that advance_note_timers adds.
 */
#include "kessel/midi_input.hpp"

#include <type_traits>

namespace lum::kessel {
namespace {

constexpr float inv_127 = 0.007874016f;

bool in_row(int column) { return column >= 0 && column < static_cast<int>(MidiInputState::width); }

}  // namespace

MidiInput make_midi_input(std::uint16_t fps) {
  MidiInput m;
  m.frame_dt = 1.0f / static_cast<float>(fps);
  return m;
}

void apply_midi_message(MidiInput& midi, const narvo::ChanHighLvlMsg& msg) {
  const std::size_t c = msg.channel;
  // Messages on channels past the record count change nothing.
  if (c >= ruvo::midi_channel_count) return;
  MidiInputState& in = midi.input;
  ruvo::MidiChannelState& ch = midi.channels[c];
  std::visit(
      [&](const auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, narvo::NoteOn>) {
          if (!in_row(m.pitch)) return;
          float gate = 1.0f;
          // The gate starts at minus the note's length in seconds and rises by frame_dt each
          // frame, so it reaches 0 when the note ends. For example, 8192 ticks at 16384 ticks a
          // second gives -0.5, which reaches zero after 30 frames at 60 fps.
          if (m.len && midi.ticks_per_second > 0.0f)
            gate = -static_cast<float>(*m.len) / midi.ticks_per_second;
          in.at(c, 1, m.pitch) = 0.0f;
          in.at(c, 0, m.pitch) = static_cast<float>(m.vel) * inv_127;
          in.at(c, 2, m.pitch) = gate;
          ch.notes[m.pitch] = m.vel;
        } else if constexpr (std::is_same_v<M, narvo::NoteOff>) {
          if (!in_row(m.pitch)) return;
          in.at(c, 2, m.pitch) = 0.0f;
          ch.notes[m.pitch] = 0;
        } else if constexpr (std::is_same_v<M, narvo::ControlChange>) {
          if (!in_row(m.cc)) return;
          in.at(c, 3, m.cc) = m.val;
          // The texture row takes any column below 128, but the channel record takes only
          // controllers below controller_count.
          if (m.cc < ruvo::controller_count) ch.cc[m.cc] = m.val;
        } else if constexpr (std::is_same_v<M, narvo::ProgramChange>) {
          // Row 4 keeps program, pitch bend and channel pressure in columns 0, 1 and 2.
          in.at(c, 4, 0) = static_cast<float>(m.prog);
          ch.program = m.prog;
        } else if constexpr (std::is_same_v<M, narvo::PitchBend>) {
          in.at(c, 4, 1) = m.semitones;
          ch.pitch_bend = m.semitones;
        } else if constexpr (std::is_same_v<M, narvo::PolyphonicAftertouch>) {
          // Columns 0-2 of the row hold the channel-wide values.
          if (m.pitch > 2 && in_row(m.pitch)) in.at(c, 4, m.pitch) = m.val;
        } else {
          static_assert(std::is_same_v<M, narvo::ChannelAftertouch>);
          in.at(c, 4, 2) = m.val;
        }
      },
      msg.msg);
}

void advance_note_timers(MidiInput& midi) {
  const float dt = midi.frame_dt;
  for (std::size_t c = 0; c < ruvo::midi_channel_count; ++c) {
    // Rows 1 and 2 of a channel are each 128 contiguous floats, so a pointer to column 0 walks the
    // whole row. The gates of held notes, which start at 1.0, keep growing as well.
    float* time = &midi.input.at(c, 1, 0);
    float* gate = &midi.input.at(c, 2, 0);
    for (std::size_t k = 0; k < MidiInputState::width; ++k) {
      time[k] += dt;
      gate[k] += dt;
    }
  }
}

}  // namespace lum::kessel
