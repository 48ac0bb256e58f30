/*
 * Plays a clip by advancing a tick position once per frame and returning the events the position
 * passed. The fraction of a tick not taken in a frame is carried to the next, so no time is lost
 * to rounding. The position also gives beat, bar and bar time as fractions of 8192 and 32768
 * ticks. The start function applies every event before the start position at once, then builds the
 * source.
 */
#include "src/input/midi/file_source.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lum::input {
namespace {

constexpr std::int32_t ticks_per_beat = 8192;
constexpr std::int32_t ticks_per_bar = 4 * ticks_per_beat;

// NaN becomes 0; other values are truncated toward zero and held within the int32 range instead of
// overflowing.
std::int32_t saturate(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<std::int32_t>(std::clamp<double>(std::trunc(v), std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max()));
}

// Binary search: it relies on the events being sorted by tick.
std::vector<kessel::ClipEvent>::const_iterator first_at_or_after(const std::vector<kessel::ClipEvent>& events,
                                                                 std::int32_t tick) {
  return std::lower_bound(events.begin(), events.end(), tick,
                          [](const kessel::ClipEvent& e, std::int32_t t) { return e.tick < t; });
}

}  // namespace

MidiFileSource::MidiFileSource(kessel::MidiClip clip, double ticks_per_frame, std::int32_t start_tick)
    : clip_(std::move(clip)), ticks_per_frame_(ticks_per_frame), tick_(start_tick) {}

std::vector<narvo::ChanHighLvlMsg> MidiFileSource::update() {
  // With 2.5 ticks per frame, the first frame moves 2 ticks and carries 0.5; the second gets 3.0,
  // moves 3 and carries 0.
  const double x = ticks_per_frame_ + carry_;
  const std::int32_t s = saturate(x);
  carry_ = x - s;
  const std::int32_t from = tick_;
  tick_ = saturate(static_cast<double>(tick_) + s);
  std::vector<narvo::ChanHighLvlMsg> out;
  // Half-open range [from, tick_): an event exactly on the new position waits for the next frame,
  // so none is given twice.
  for (auto it = first_at_or_after(clip_.events, from); it != clip_.events.end() && it->tick < tick_; ++it)
    out.push_back(it->msg);
  return out;
}

// Remainders and quotients truncate toward zero: before the clip start all are negative.
float MidiFileSource::midi_beat() const { return static_cast<float>(tick_ % ticks_per_beat) * 0x1p-13f; }
// Scaling by 2^-15 divides by the 32768 ticks of a bar; midi_beat's 2^-13 divides by 8192.
float MidiFileSource::midi_bar() const { return static_cast<float>(tick_ % ticks_per_bar) * 0x1p-15f; }
float MidiFileSource::bar_time() const {
  // Tick 40960 gives 8192 % bar = 0.25 plus one whole bar: 1.25; tick -8192 gives -0.25.
  return static_cast<float>(tick_ % ticks_per_bar) * 0x1p-15f + static_cast<float>(tick_ / ticks_per_bar);
}

Result<std::unique_ptr<MidiFileSource>> start_midi_file(kessel::MidiInput& midi, const std::filesystem::path& path,
                                                        std::uint16_t fps, float seconds, float beats) {
  std::optional<kessel::MidiClip> clip = LUM_TRY(kessel::load_midi_file_clip(path));
  // A missing clip is no error: the caller gets a null source.
  if (!clip) return std::unique_ptr<MidiFileSource>();
  const double ticks_per_second = kessel::clip_ticks_per_second(clip->bpm);
  const std::int32_t start = kessel::clip_start_position(ticks_per_second, seconds, beats);
  // Applied while the clip rate is still unknown: these notes get gate 1.0, unlogged.
  for (auto it = first_at_or_after(clip->events, 0); it != clip->events.end() && it->tick < start; ++it)
    kessel::apply_midi_message(midi, it->msg);
  midi.ticks_per_second = static_cast<float>(ticks_per_second);
  // Ticks per frame are ticks per second divided by the frame rate.
  return std::make_unique<MidiFileSource>(std::move(*clip), ticks_per_second / fps, start);
}

}  // namespace lum::input
