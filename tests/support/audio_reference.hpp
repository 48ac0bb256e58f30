#pragma once
// The audio texture bytes computed the slow way: the same window contract, a
// double-precision DFT with the textbook Blackman window, double smoothing. The
// analyser's f32 path must agree within one byte.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

namespace lum::test {

class ReferenceAnalyser {
 public:
  static constexpr std::size_t n = 2048;
  static constexpr std::size_t bins = 512;

  ReferenceAnalyser() {
    for (std::size_t i = 0; i < n; ++i) {
      const double a = 2.0 * std::numbers::pi * static_cast<double>(i) / n;
      cos_[i] = std::cos(a);
      sin_[i] = std::sin(a);
      blackman_[i] = 0.42 - 0.5 * std::cos(a) + 0.08 * std::cos(2.0 * a);
    }
  }

  // One rendered frame with these new mono samples; returns spectrum row then waveform row.
  std::array<std::uint8_t, 2 * bins> frame(std::span<const float> fresh) {
    if (fresh.size() >= n) {
      std::copy(fresh.end() - n, fresh.end(), window_.begin());
    } else {
      std::rotate(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(fresh.size()), window_.end());
      std::copy(fresh.begin(), fresh.end(), window_.end() - static_cast<std::ptrdiff_t>(fresh.size()));
    }
    std::array<std::uint8_t, 2 * bins> out{};
    for (std::size_t k = 0; k < bins; ++k) {
      double re = 0, im = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const double x = window_[i] * blackman_[i];
        const std::size_t j = (k * i) % n;
        re += x * cos_[j];
        im -= x * sin_[j];
      }
      smoothed_[k] = 0.2 * (std::hypot(re, im) / n) + 0.8 * smoothed_[k];
      const double v = (20.0 * std::log10(smoothed_[k]) + 100.0) / 70.0;
      out[k] = v > 0 ? static_cast<std::uint8_t>(std::min(v, 1.0) * 255.0) : 0;
      const double w = (static_cast<double>(window_[n - bins + k]) + 1.0) * 128.0;
      out[bins + k] = static_cast<std::uint8_t>(std::clamp(w, 0.0, 255.0));
    }
    return out;
  }

 private:
  std::array<double, n> cos_{}, sin_{}, blackman_{};
  std::array<float, n> window_{};
  std::array<double, bins> smoothed_{};
};

// Largest difference between two byte rows, and where.
struct ByteDiff {
  int max = 0;
  std::size_t at = 0;
};
inline ByteDiff max_byte_diff(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  ByteDiff d;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    const int e = std::abs(int{a[i]} - int{b[i]});
    if (e > d.max) d = {e, i};
  }
  return d;
}

}  // namespace lum::test
