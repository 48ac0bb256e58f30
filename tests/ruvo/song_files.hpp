/*
 * Each builder call records an absolute tick next to an event whose delta is left at zero. done
 * then orders the events and derives the deltas, and file_of wraps the finished tracks in a
 * Format1 file.
 */
#pragma once
// Tracks written by absolute tick, for song and clip tests.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tenlo/smf_writer.hpp"

namespace lum::ruvo::song_files {

// Events may come in any order; equal ticks keep the order they were added in.
class TrackBuilder {
 public:
  TrackBuilder& msg(std::uint64_t tick, std::vector<std::uint8_t> bytes) {
    events_.push_back({tick, tenlo::message_event(0, std::move(bytes))});
    return *this;
  }
  // A note-on and its note-off length ticks later.
  TrackBuilder& note(std::uint64_t tick, std::uint64_t length, std::uint8_t pitch, std::uint8_t vel = 100,
                     std::uint8_t channel = 1) {
    // The channel is ORed into the low nibble of the status byte, so it must be below 16. The
    // note-off is written with velocity 0.
    msg(tick, {static_cast<std::uint8_t>(0x90 | channel), pitch, vel});
    return msg(tick + length, {static_cast<std::uint8_t>(0x80 | channel), pitch, 0});
  }
  TrackBuilder& meta(std::uint64_t tick, tenlo::MetaKind kind, std::vector<std::uint8_t> data) {
    // A track name is kept on the track itself as well as in its meta event.
    if (kind == tenlo::MetaKind::TrackName) track_.name = std::string(data.begin(), data.end());
    events_.push_back({tick, tenlo::meta_event(0, kind, std::move(data))});
    return *this;
  }
  TrackBuilder& tempo(std::uint64_t tick, std::uint32_t us_per_quarter) {
    // The tempo goes out as three big-endian bytes, and any bits above the low 24 are dropped.
    return meta(tick, tenlo::MetaKind::SetTempo,
                {static_cast<std::uint8_t>(us_per_quarter >> 16), static_cast<std::uint8_t>(us_per_quarter >> 8),
                 static_cast<std::uint8_t>(us_per_quarter)});
  }
  tenlo::MidiTrack done() {
    std::vector<std::size_t> order(events_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorting indices stably keeps the add order for equal ticks, so the on of a zero-length note
    // still comes before its off.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return events_[a].tick < events_[b].tick; });
    std::uint64_t last = 0;
    for (const auto i : order) {
      auto& e = events_[i];
      // Each delta is the gap to the previous sorted event. For example, events added at ticks
      // 100, 0, 100 come out at 0, 100, 100 with deltas 0, 100, 0.
      e.event.delta = e.tick - last;
      last = e.tick;
      track_.events.push_back(std::move(e.event));
    }
    events_.clear();
    return std::move(track_);
  }

 private:
  struct Timed {
    std::uint64_t tick;
    tenlo::SmfEvent event;
  };
  tenlo::MidiTrack track_;
  std::vector<Timed> events_;
};

// Division 8192: file ticks are song ticks.
inline tenlo::MidiFile file_of(std::vector<tenlo::MidiTrack> tracks, std::int16_t division = 8192) {
  return {tenlo::MidiFileFormat::Format1, std::move(tracks), division};
}

}  // namespace lum::ruvo::song_files
