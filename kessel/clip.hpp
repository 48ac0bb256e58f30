#pragma once
// A song turned into one playable list of timed messages at 8192 ticks per beat,
// counted from the clip's first bar, every note-on carrying its length.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "narvo/high_lvl_msg.hpp"
#include "ruvo/song.hpp"
#include "src/util/error.hpp"

namespace lum::kessel {

struct ClipEvent {
  std::int32_t tick = 0;  // clip ticks from the clip start
  narvo::ChanHighLvlMsg msg;
  friend bool operator==(const ClipEvent&, const ClipEvent&) = default;
};

struct MidiClip {
  std::vector<ClipEvent> events;  // ordered by tick
  std::uint32_t bpm = 120;        // the song's tempo
  std::int32_t length = 0;        // end tick - start tick
};

// The nearest bar line; exactly half a bar rounds down.
std::int32_t round_bar(std::int32_t tick);

struct ClipRange {
  std::int32_t start = 0;
  std::int32_t end = 0;
};

// The song's start and end rounded to bars; none when the start is not before the end.
std::optional<ClipRange> clip_range(const ruvo::Song& song);

// The clip of the flagged channels between two song ticks, starting with the messages
// that set up the state the song has reached at `start`. Prints "missing NoteOff: ..."
// on stdout for a note-on that is not ended inside the clip.
MidiClip load_midi_clip(const ruvo::Song& song, const std::array<bool, 16>& channels, std::int32_t start,
                        std::int32_t end);

// The run's MIDI file as a clip of all 16 channels. The song loader logs why a file
// cannot be read, and the error is then "error loading midi file". A song shorter than
// about half a bar has no clip: it is warned about and gives none.
Result<std::optional<MidiClip>> load_midi_file_clip(const std::filesystem::path& path);

// Clip ticks per second at a tempo: bpm / 60 * 8192.
double clip_ticks_per_second(std::uint32_t bpm);

// The start position seconds * ticks_per_second + beats * 8192, saturated to 32 bits
// (NaN gives 0).
std::int32_t clip_start_position(double ticks_per_second, float seconds, float beats);

}  // namespace lum::kessel
