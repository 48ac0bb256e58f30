// Per-frame cost of the audio analysis at 44100 Hz and 60 fps: the file input's update
// (decoding 735 stereo frames into the window), the window, the FFT and the bytes,
// without the texture upload (goal: under 50 us a frame); and the peak follower's share.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <vector>

#include "src/input/audio/fft.hpp"
#include "src/input/audio/file_input.hpp"
#include "tests/support/wav_file.hpp"

namespace {

using namespace lum::input;

// A minute of a stereo chord with a little noise, written once per process and removed
// at its end.
struct BenchWav {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("lum_audio_bench_" + std::to_string(::getpid()) + ".wav");
  BenchWav() {
    std::vector<std::int16_t> s(std::size_t{60} * 44100 * 2);
    unsigned noise = 1;
    for (std::size_t i = 0; i < s.size() / 2; ++i) {
      const double t = static_cast<double>(i) / 44100.0;
      noise = noise * 1103515245u + 12345u;
      const double v = 0.3 * std::sin(2 * std::numbers::pi * 220 * t) + 0.2 * std::sin(2 * std::numbers::pi * 1375 * t) +
                       0.05 * (static_cast<double>(noise >> 16) / 32768.0 - 1.0);
      s[2 * i] = s[2 * i + 1] = static_cast<std::int16_t>(v * 32767);
    }
    lum::test::write_wav16(path, 44100, 2, s);
  }
  ~BenchWav() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

const std::filesystem::path& bench_wav() {
  static const BenchWav wav;
  return wav.path;
}

AudioFft open_analyser() {
  auto in = AudioFileInput::open(bench_wav(), std::nullopt);
  if (!in) lum::panic_with_error(in.error());
  return AudioFft(std::make_unique<AudioFileInput>(std::move(*in)), 60);
}

void BM_AudioAnalysisStepPerFrame(benchmark::State& state) {
  AudioFft fft = open_analyser();
  for (auto _ : state) {
    if (fft.ended()) {  // a minute is 3600 frames; start the file again off the clock
      state.PauseTiming();
      fft = open_analyser();
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(fft.analyse());
    benchmark::DoNotOptimize(fft.texture_bytes().data());
  }
}
BENCHMARK(BM_AudioAnalysisStepPerFrame)->Unit(benchmark::kMicrosecond);

// The follower's share of a frame: 735 samples.
void BM_PeakFollowerFeedPerFrame(benchmark::State& state) {
  PeakFollower peak(44100);
  std::vector<float> frame(735);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
  for (auto _ : state) {
    for (const float x : frame) peak.feed(x);
    benchmark::DoNotOptimize(peak.level());
  }
}
BENCHMARK(BM_PeakFollowerFeedPerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
