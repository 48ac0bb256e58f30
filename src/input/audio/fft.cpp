/*
 * Turns an audio input into the bytes of the audio texture, once per frame. analyse asks the input
 * to move the 2048-sample window on and multiplies it by a Blackman window. It then runs one FFTW
 * real-to-complex transform, smooths each bin's magnitude and maps it to a spectrum byte, and
 * copies the newest samples after those as waveform bytes. step runs analyse and uploads the bytes
 * as a one-channel 8-bit texture. After the input ends, the bytes become silence.
 */
#include "src/input/audio/fft.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace lum::input {
namespace {

constexpr std::size_t n_fft = audio_window_len;
constexpr std::size_t n_bins = n_fft / 2 + 1;
constexpr float two_pi_over_n = 0.0030679617f;
constexpr float smoothing = 0.8f;
constexpr float one_minus_smoothing = 1.f - smoothing;  // 0.19999999 in f32

struct FftwFree {
  void operator()(void* p) const { fftwf_free(p); }
};
// Returns zeroed memory from fftwf_malloc, freed by fftwf_free through FftwFree; an allocation
// failure panics.
template <class T>
std::unique_ptr<T[], FftwFree> fftw_alloc(std::size_t n) {
  auto* p = static_cast<T*>(fftwf_malloc(sizeof(T) * n));
  if (p == nullptr) panic("fftwf_malloc");
  std::memset(static_cast<void*>(p), 0, sizeof(T) * n);
  return std::unique_ptr<T[], FftwFree>(p);
}

std::uint8_t byte_of(float v) {
  // Truncates toward zero, so 127.9 gives 127.
  if (!(v > 0.f)) return 0;  // also NaN
  if (v >= 255.f) return 255;
  return static_cast<std::uint8_t>(v);
}

}  // namespace

float blackman(std::size_t i) {
  const float a = static_cast<float>(i) * two_pi_over_n;
  const float a2 = a + a;
  // The Blackman window, with a equal to i times two_pi_over_n; at i = 0 it gives 0.42 - 0.5 +
  // 0.08 = 0.
  return (0.42f + (-0.5f * std::cos(a))) + 0.08f * std::cos(a2);
}

float smooth_magnitude(float smoothed, float magnitude) {
  // Keeps 80% of the old value: starting from 0, a steady magnitude of 1 gives 0.2, then 0.36.
  return magnitude * one_minus_smoothing + smoothed * smoothing;
}

std::uint8_t spectrum_byte(float smoothed) {
  // Maps -100 dB to 0 and -30 dB to 1. Smoothed 0.001 is -60 dB, giving (-60 + 100) / 70 ≈ 0.571
  // and byte 145. log10 of 0 is minus infinity, which gives 0.
  const float v = (20.f * std::log10(smoothed) + 100.f) / 70.f;
  if (!(v >= 0.f)) return 0;
  return byte_of(std::min(v, 1.f) * 255.f);
}

// A sample of 0 maps to 128 and -1 maps to 0; 1 maps to 256, which is held at 255.
std::uint8_t waveform_byte(float sample) { return byte_of((sample + 1.f) * 128.f); }

struct AudioFft::Analysis {
  explicit Analysis(std::unique_ptr<AudioInput> in, std::uint16_t fps)
      : input(std::move(in)), peak(input->sample_rate()), fps(fps) {
    blackman_window.resize(n_fft);
    for (std::size_t i = 0; i < n_fft; ++i) blackman_window[i] = blackman(i);
    fft_in = fftw_alloc<float>(n_fft);
    fft_out = fftw_alloc<fftwf_complex>(n_bins);
    // Planned once; FFTW_ESTIMATE leaves the buffers alone and gives the same plan on
    // every run.
    plan = fftwf_plan_dft_r2c_1d(static_cast<int>(n_fft), fft_in.get(), fft_out.get(), FFTW_ESTIMATE);
    if (plan == nullptr) panic("fftwf_plan_dft_r2c_1d");
  }
  // The destructor body runs before the members are freed, so the plan is destroyed while its
  // buffers still exist.
  ~Analysis() { fftwf_destroy_plan(plan); }
  Analysis(const Analysis&) = delete;
  Analysis& operator=(const Analysis&) = delete;

  std::unique_ptr<float[], FftwFree> fft_in;
  std::unique_ptr<fftwf_complex[], FftwFree> fft_out;
  std::vector<float> blackman_window;
  std::unique_ptr<AudioInput> input;
  fftwf_plan plan = nullptr;
  std::array<float, n_fft> samples{};
  std::array<float, n_bins> smoothed{};
  PeakFollower peak;
  std::uint16_t fps;
  AudioTextureBytes texture_bytes{};
};

AudioFft::AudioFft(std::unique_ptr<AudioInput> input, std::uint16_t fps) {
  if (input != nullptr) analysis_ = std::make_unique<Analysis>(std::move(input), fps);
}
AudioFft::AudioFft() = default;
AudioFft::~AudioFft() = default;
AudioFft::AudioFft(AudioFft&&) noexcept = default;
AudioFft& AudioFft::operator=(AudioFft&&) noexcept = default;

bool AudioFft::analyse() {
  if (analysis_ == nullptr) return false;
  Analysis& a = *analysis_;
  auto& bytes = a.texture_bytes;
  if (ended_) {
    // An ended input shows silence on every frame from then on: spectrum bytes 0, and the rest
    // 128, which is what waveform_byte gives for a 0 sample.
    std::fill(bytes.begin(), bytes.begin() + audio_texture_width, std::uint8_t{0});
    std::fill(bytes.begin() + audio_texture_width, bytes.end(), std::uint8_t{128});
    return true;
  }
  const bool input_ended = a.input->update(a.fps, a.peak, a.samples);
  for (std::size_t i = 0; i < n_fft; ++i) a.fft_in[i] = a.samples[i] * a.blackman_window[i];
  fftwf_execute(a.plan);
  for (std::size_t k = 0; k < audio_texture_width; ++k) {
    // 0x1p-11f is 1/2048, dividing each magnitude by the transform length.
    const float m = std::hypot(a.fft_out[k][0], a.fft_out[k][1]) * 0x1p-11f;
    a.smoothed[k] = smooth_magnitude(a.smoothed[k], m);
    bytes[k] = spectrum_byte(a.smoothed[k]);
    // The waveform bytes take the newest audio_texture_width samples, the tail of the window.
    bytes[audio_texture_width + k] = waveform_byte(a.samples[n_fft - audio_texture_width + k]);
  }
  // The frame in which the input ends is still shown.
  ended_ = ended_ || input_ended;
  return true;
}

Status AudioFft::step(platform::gl::Texture2D& texture) {
  // analyse runs first even when the texture is not created, so the window still moves on each
  // frame.
  if (!analyse() || !texture.created()) return {};
  const auto& bytes = analysis_->texture_bytes;
  return texture.upload(0, platform::gl::PixelFormat::Red, platform::gl::PixelType::U8, std::as_bytes(std::span(bytes)));
}

const AudioTextureBytes& AudioFft::texture_bytes() const {
  // Without an input, every call returns a reference to the same all-zero array.
  static const AudioTextureBytes silent{};
  return analysis_ != nullptr ? analysis_->texture_bytes : silent;
}

float AudioFft::peak() const { return analysis_ != nullptr ? analysis_->peak.level() : 0.f; }

}  // namespace lum::input
