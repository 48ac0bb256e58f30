#pragma once
// A MIDI file analysed into 16 channel records on a common time base of 8192 ticks per
// beat (32768 a bar), with the song's span, tempo, key and ranges.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "narvo/low_lvl_msg.hpp"
#include "ruvo/key.hpp"
#include "ruvo/song_control.hpp"
#include "ruvo/song_note.hpp"

namespace lum::ruvo {

inline constexpr std::int32_t ticks_per_beat = 8192;
inline constexpr std::int32_t ticks_per_bar = 4 * ticks_per_beat;
inline constexpr std::size_t song_channel_count = 16;

// A note-on (0x90) or note-off (0x80) with channel nibble 0; the record's index is the
// channel.
struct NoteMessage {
  std::int32_t tick = 0;
  narvo::LowLvlMsg msg;
};

struct SongChannel {
  std::string name;
  std::vector<SongNote> notes;
  std::vector<NoteMessage> note_messages;  // sorted by tick
  std::vector<SongControl> controls;       // sorted by tick
  std::int32_t end_tick = 0;               // last note message + 1; 0 without notes
  float lead_score = 0.0f;
  float avg_pitch = 0.0f;
  float interval_score = 0.0f;
  float poly_beats = 0.0f;
  std::uint8_t program = 0;  // lowest program used
};

struct Song {
  std::string name;
  std::vector<SongChannel> channels;  // index = MIDI channel
  Key key;
  std::vector<std::size_t> rank_by_interval;
  std::vector<std::size_t> rank_by_poly;
  std::vector<std::size_t> rank_by_lead;
  std::uint64_t track_count = 1;
  float avg_velocity = 0.0f;
  std::int32_t start_tick = 0;
  std::int32_t end_tick = 0;
  std::uint32_t bpm = 120;
  std::pair<std::int16_t, std::int16_t> pitch_range{0, 0};
};

// Name "none", 16 empty channels, C minor, 120 bpm, avg_velocity +infinity.
Song new_song();

// Lowest pitch of all notes (127 without notes) and highest (0 without notes).
std::pair<std::int16_t, std::int16_t> song_pitch_range(const Song& song);

// The General MIDI instrument family of a program (program / 8).
enum class InstrumentFamily : std::uint8_t {
  Piano, ChromaticPerc, Organ, Guitar, Bass, Strings, Ensemble, Brass,
  Reed, Pipe, SynthLead, SynthPad, SynthEffect, Ethnic, Percussive, SpecialFx,
};

const char* family_name(InstrumentFamily family);
// The General MIDI program name of 0-127.
const char* program_name(std::uint8_t program);
// The report's name of a controller number, or nullptr when it has none.
const char* controller_name(std::uint8_t number);

}  // namespace lum::ruvo
