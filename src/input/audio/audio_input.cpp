/*
 * Splits a run of n new samples into dropped ones and window slots, rotating short runs so the
 * oldest samples are overwritten.
 */
#include "src/input/audio/audio_input.hpp"

#include <algorithm>

namespace lum::input {

WindowRoom make_window_room(AudioWindow window, std::uint64_t n) {
  if (n >= audio_window_len) return {n - audio_window_len, window};
  const auto k = static_cast<std::size_t>(n);
  std::rotate(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(k), window.end());
  return {0, window.last(k)};
}

}  // namespace lum::input
