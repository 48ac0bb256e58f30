#pragma once
// What the audio analyser asks of an audio input (a file or live capture): its rate,
// and once per rendered frame, to move the 2048-sample analysis window on by the
// samples that belong to that frame.
#include <cstddef>
#include <cstdint>
#include <span>

#include "src/input/audio/peak_follower.hpp"

namespace lum::input {

inline constexpr std::size_t audio_window_len = 2048;
// Mono samples, oldest first.
using AudioWindow = std::span<float, audio_window_len>;

class AudioInput {
 public:
  virtual ~AudioInput() = default;

  // Samples per second per channel.
  virtual std::uint32_t sample_rate() const = 0;

  // Writes this frame's new mono samples into the window (the window contract below)
  // and feeds each written sample to `peak`. True once the input has ended (only a
  // file ends).
  virtual bool update(std::uint16_t fps, PeakFollower& peak, AudioWindow window) = 0;
};

// The window contract for a run of n new samples. With n < 2048 the window is rotated
// left by n and the run goes into its last n positions; with n >= 2048 only the newest
// 2048 of the run fill the whole window and the older `dropped` are never seen.
struct WindowRoom {
  std::uint64_t dropped;
  std::span<float> slots;  // where the kept samples go, in time order
};
WindowRoom make_window_room(AudioWindow window, std::uint64_t n);

// The whole contract for a run of n samples that `mono_at(i)` (i from 0, time order)
// gives: only the kept samples are asked for, written and fed to the follower.
template <class MonoAt>
void write_window(AudioWindow window, std::uint64_t n, PeakFollower& peak, MonoAt&& mono_at) {
  const WindowRoom room = make_window_room(window, n);
  for (std::size_t i = 0; i < room.slots.size(); ++i) {
    const float x = mono_at(room.dropped + i);
    room.slots[i] = x;
    peak.feed(x);
  }
}

}  // namespace lum::input
