/*
 * Builds a clip from a song between two ticks: tick-0 messages recreate every channel's state at
 * the start, then the flagged channels' controls and note messages in range follow, shifted to
 * clip ticks and stably sorted. Note-ons get their lengths from the next note-off of the same
 * channel and pitch; an unended note gets an added note-off, and a note-off with no note-on
 * becomes a note-on at tick 0. Each channel's first program change then moves to tick 0.
 */
#include "kessel/clip.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "kessel/midi_state.hpp"
#include "narvo/msg_text.hpp"
#include "ruvo/song_control.hpp"

namespace lum::kessel {

namespace {

// Clamps a 64-bit tick difference into 32 bits; for example, 3,000,000,000 becomes 2,147,483,647.
std::int32_t saturate(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

// Replaces the status byte's channel nibble, so 0x93 on channel 5 becomes 0x95; callers pass
// channels below 16.
narvo::ChanHighLvlMsg on_channel(narvo::LowLvlMsg m, std::size_t channel) {
  m.status = static_cast<std::uint8_t>((m.status & 0xF0) | channel);
  return narvo::to_high_lvl(m);
}

// Indexes of the entries with start <= tick < end in a list sorted by tick.
template <class T>
std::pair<std::size_t, std::size_t> tick_range(const std::vector<T>& list, std::int32_t start, std::int32_t end) {
  const auto below = [](const T& e, std::int32_t t) { return e.tick < t; };
  const auto first = std::lower_bound(list.begin(), list.end(), start, below);
  // Searching from max(start, end) makes an end at or before start give an empty range.
  const auto last = std::lower_bound(first, list.end(), std::max(start, end), below);
  return {static_cast<std::size_t>(first - list.begin()), static_cast<std::size_t>(last - list.begin())};
}

// The state the flagged song has reached before `start`, as messages from the defaults.
std::vector<ClipEvent> setup_events(const ruvo::Song& song, std::int32_t start) {
  // Each list is cut at its first tick at or past start, so it must be in tick order. Every
  // channel counts, flagged or not.
  const MidiState defaults = reset_midi_state();
  MidiState at_start = defaults;
  for (std::size_t c = 0; c < song.channels.size() && c < 16; ++c) {
    const auto channel = static_cast<std::uint8_t>(c);
    for (const auto& control : song.channels[c].controls) {
      if (control.tick >= start) break;
      apply_low_lvl(at_start, channel, ruvo::to_low_lvl(control));
    }
    for (const auto& note : song.channels[c].note_messages) {
      if (note.tick >= start) break;
      apply_low_lvl(at_start, channel, note.msg);
    }
  }
  std::vector<ClipEvent> out;
  for (const auto& m : midi_state_diff(defaults, at_start)) out.push_back({0, narvo::to_high_lvl(m)});
  return out;
}

void sort_by_tick(std::vector<ClipEvent>& events) {
  std::stable_sort(events.begin(), events.end(), [](const ClipEvent& a, const ClipEvent& b) { return a.tick < b.tick; });
}

bool is_program_change(const ClipEvent& e) { return std::holds_alternative<narvo::ProgramChange>(e.msg.msg); }

// Pairs every note-on with the next note-off of its channel and pitch; returns the
// note-off ticks that no note-on claimed, by channel and pitch.
using Pending = std::array<std::array<std::optional<std::int32_t>, 128>, 16>;

Pending set_note_lengths(std::vector<ClipEvent>& events, std::int32_t length) {
  Pending pending{};
  std::vector<ClipEvent> added_offs;
  // Walking backwards, each slot holds the nearest later note-off when a note-on is met: on 10,
  // off 50, on 60, off 90 gives lengths 40 and 30.
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    auto& slots = pending[it->msg.channel & 0x0F];
    if (const auto* off = std::get_if<narvo::NoteOff>(&it->msg.msg)) {
      slots[static_cast<std::size_t>(std::clamp<int>(off->pitch, 0, 127))] = it->tick;
    } else if (auto* on = std::get_if<narvo::NoteOn>(&it->msg.msg)) {
      auto& slot = slots[static_cast<std::size_t>(std::clamp<int>(on->pitch, 0, 127))];
      if (slot) {
        on->len = saturate(std::int64_t{*slot} - it->tick);
      } else {
        std::printf("missing NoteOff: %s\n", narvo::to_text(it->msg.msg).c_str());
        std::fflush(stdout);
        // Added note-offs are appended after the loop, because inserting during the reverse walk
        // would invalidate its iterators.
        added_offs.push_back({saturate(std::int64_t{length} - 1), {it->msg.channel, narvo::NoteOff{on->pitch, 0}}});
        on->len = saturate(std::int64_t{length} - it->tick);
      }
      // Clearing the slot lets each note-off end only one note-on.
      slot.reset();
    }
  }
  events.insert(events.end(), added_offs.begin(), added_offs.end());
  return pending;
}

}  // namespace

MidiClip load_midi_clip(const ruvo::Song& song, const std::array<bool, 16>& channels, std::int32_t start,
                        std::int32_t end) {
  MidiClip clip;
  clip.bpm = song.bpm;
  clip.events = setup_events(song, start);
  for (std::size_t c = 0; c < song.channels.size() && c < 16; ++c) {
    if (!channels[c]) continue;
    const auto& ch = song.channels[c];
    const auto [cf, cl] = tick_range(ch.controls, start, end);
    // Song ticks become clip ticks: with start 16384, a control at 20000 lands at 3616.
    for (std::size_t i = cf; i < cl; ++i)
      clip.events.push_back({ch.controls[i].tick - start, on_channel(ruvo::to_low_lvl(ch.controls[i]), c)});
    const auto [nf, nl] = tick_range(ch.note_messages, start, end);
    for (std::size_t i = nf; i < nl; ++i)
      clip.events.push_back({ch.note_messages[i].tick - start, on_channel(ch.note_messages[i].msg, c)});
  }
  sort_by_tick(clip.events);
  clip.length = saturate(std::int64_t{end} - start);
  const Pending unclaimed = set_note_lengths(clip.events, clip.length);

  // A note-off without a note-on in the clip: its note is struck at the clip start.
  std::vector<ClipEvent> struck;
  for (std::uint8_t c = 0; c < 16; ++c)
    for (std::int16_t p = 0; p < 128; ++p)
      if (const auto& off = unclaimed[c][static_cast<std::size_t>(p)]) struck.push_back({0, {c, narvo::NoteOn{p, 100, *off}}});
  // Reversed and put at the front, these tick-0 notes come before the setup messages.
  clip.events.insert(clip.events.begin(), struck.rbegin(), struck.rend());

  std::array<bool, 16> seen_program{};
  // Moving each channel's first program change to tick 0 sets the instrument before any note of
  // the clip.
  for (auto& e : clip.events) {
    if (!is_program_change(e) || seen_program[e.msg.channel & 0x0F]) continue;
    seen_program[e.msg.channel & 0x0F] = true;
    e.tick = 0;
  }
  // Re-sorted because the moved program changes broke the tick order; at equal ticks program
  // changes go first, and other events keep their order.
  std::stable_sort(clip.events.begin(), clip.events.end(), [](const ClipEvent& a, const ClipEvent& b) {
    if (a.tick != b.tick) return a.tick < b.tick;
    return is_program_change(a) && !is_program_change(b);
  });
  return clip;
}

}  // namespace lum::kessel
