/*
 * Tests the audio FFT helpers and the AudioFft analyser. The helpers covered are the Blackman
 * window, the byte mappings for spectrum and waveform, and magnitude smoothing. The AudioFftFile
 * fixture writes a 16-bit mono WAV, opens it with AudioFileInput and moves it into an AudioFft at
 * 60 fps. Each analyse() call therefore takes 735 new samples (44100 / 60). The texture holds two
 * rows of audio_texture_width bytes: spectrum bytes first, then waveform bytes. Silence shows as 0
 * in the spectrum row and 128 in the waveform row.
 */
#include "src/input/audio/fft.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "src/input/audio/file_input.hpp"
#include "tests/support/audio_reference.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/wav_file.hpp"

namespace lum::input {
namespace {

TEST(AudioFft, BlackmanWindowInF32) {
  // The expectations are exact f32 results, so any change in the window's arithmetic shows here;
  // index 0 lands just below zero, not on it.
  EXPECT_EQ(blackman(0), -1.4901161e-08f);
  EXPECT_EQ(blackman(512), 0.34000003f);
  EXPECT_EQ(blackman(1024), 0.99999994f);
  // The window is periodic over 2048 samples, so index k and index 2048 - k give the same value.
  EXPECT_EQ(blackman(1), blackman(2047)) << "periodic: symmetric about 1024";
}

TEST(AudioFft, ByteMappings) {
  struct Spectrum {
    float smoothed;
    std::uint8_t byte;
  };
  // Between 1e-4 and 0.01 each decade adds 73 to the byte (72, 145, 218). The byte saturates at
  // 255 from about 0.0316 up, and NaN or anything at or below 1e-5 gives 0.
  for (const Spectrum c : {Spectrum{0.f, 0}, Spectrum{std::nanf(""), 0}, Spectrum{1e-06f, 0}, Spectrum{1e-05f, 0},
                           Spectrum{1e-04f, 72}, Spectrum{0.001f, 145}, Spectrum{0.01f, 218},
                           Spectrum{0.0316228f, 255}, Spectrum{1.f, 255}, Spectrum{40.f, 255}})
    EXPECT_EQ(spectrum_byte(c.smoothed), c.byte) << c.smoothed;
  struct Wave {
    float sample;
    std::uint8_t byte;
  };
  // The byte is about 128 + 128 * sample, rounded down and clamped to 0..255. For example, 0.99
  // gives 254.72, which becomes 254, and 1.0 gives 256, which clamps to 255.
  for (const Wave c : {Wave{-1.5f, 0}, Wave{-1.f, 0}, Wave{-0.5f, 64}, Wave{0.f, 128}, Wave{0.5f, 192},
                       Wave{0.99f, 254}, Wave{1.f, 255}, Wave{std::nanf(""), 0}})
    EXPECT_EQ(waveform_byte(c.sample), c.byte) << c.sample;
}

TEST(AudioFft, SilenceAfterSoundFadesInTheFiftySecondFrame) {
  float s = 1.f;
  int frames = 0;
  // Counts how many frames the smoothing takes to decay from 1.0 to a zero byte when every new
  // value is 0.
  while (spectrum_byte(s) != 0) {
    s = smooth_magnitude(s, 0.f);
    ++frames;
  }
  EXPECT_EQ(frames, 52);
  // The first argument is the previous smoothed value: a rise from 0 toward 1 reaches about 0.2 in
  // one frame.
  EXPECT_EQ(smooth_magnitude(0.f, 1.f), 0.19999999f);
}

TEST(AudioFft, WithoutInputNothingIsAnalysed) {
  AudioFft fft(nullptr, 60);
  EXPECT_FALSE(fft.has_input());
  EXPECT_FALSE(fft.analyse());
  EXPECT_EQ(fft.peak(), 0.f);
}

class AudioFftFile : public ::testing::Test {
 protected:
  // A mono 44100 Hz file: a tone centred on bin 40 at half scale, then silence.
  std::vector<std::int16_t> tone_then_silence(std::size_t tone, std::size_t silence) {
    // Forty cycles per 2048 samples put the tone exactly on bin 40 of a 2048-point transform. The
    // amplitude 16000 is about half of 32767.
    std::vector<std::int16_t> s(tone + silence, 0);
    for (std::size_t i = 0; i < tone; ++i)
      s[i] = static_cast<std::int16_t>(
          std::lround(16000.0 * std::sin(2.0 * std::numbers::pi * 40.0 * static_cast<double>(i) / 2048.0)));
    return s;
  }
  AudioFft open(const std::vector<std::int16_t>& s) {
    const auto path = dir_ / "tone.wav";
    test::write_wav16(path, 44100, 1, s);
    auto in = AudioFileInput::open(path, std::nullopt);
    EXPECT_TRUE(in) << in.error().joined();
    return AudioFft(std::make_unique<AudioFileInput>(std::move(*in)), 60);
  }
  test::TempDir dir_;
};

TEST_F(AudioFftFile, SpectrumAndWaveformMatchADoublePrecisionDft) {
  // Eight frames of tone, then four of silence, at 735 samples a frame.
  const auto s = tone_then_silence(735 * 8, 735 * 4);
  AudioFft fft = open(s);
  test::ReferenceAnalyser ref;
  for (std::size_t f = 0; f < 12; ++f) {
    ASSERT_TRUE(fft.analyse());
    std::vector<float> fresh;
    // The reference gets the same 735 new samples as floats, so both analysers hold the same
    // window.
    for (std::size_t i = 735 * f; i < 735 * (f + 1); ++i) fresh.push_back(sample_to_f32(s[i]));
    const auto want = ref.frame(fresh);
    const auto diff = test::max_byte_diff(fft.texture_bytes(), want);
    // One byte of difference is allowed for the gap between f32 and double arithmetic.
    EXPECT_LE(diff.max, 1) << "frame " << f << " byte " << diff.at << ": " << int{fft.texture_bytes()[diff.at]}
                           << " vs " << int{want[diff.at]};
    // Frame 7 is the last frame that is all tone.
    if (f == 7) {
      EXPECT_GT(fft.texture_bytes()[40], 200) << "the tone's bin is loud";
      EXPECT_EQ(fft.texture_bytes()[300], 0) << "a far bin is silent";
    }
  }
}

TEST_F(AudioFftFile, AfterTheEndOneMoreFrameThenRestingRowsAndAFrozenPeak) {
  // 1570 samples: two full reads of 735, then a last read of 100.
  AudioFft fft = open(tone_then_silence(735 * 2 + 100, 0));
  ASSERT_TRUE(fft.analyse());
  ASSERT_TRUE(fft.analyse());
  ASSERT_TRUE(fft.analyse());  // the short last read: still analysed
  EXPECT_FALSE(fft.ended());
  ASSERT_TRUE(fft.analyse());  // the input reports its end: this frame is still shown
  EXPECT_TRUE(fft.ended());
  const float peak = fft.peak();
  EXPECT_GT(peak, 0.f);
  EXPECT_NE(fft.texture_bytes()[40], 0);
  // After the end every frame rests: the spectrum row is 0, the waveform row is 128, and the peak
  // stays where it was.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(fft.analyse());
    for (std::size_t k = 0; k < audio_texture_width; ++k) {
      ASSERT_EQ(fft.texture_bytes()[k], 0) << k;
      ASSERT_EQ(fft.texture_bytes()[audio_texture_width + k], 128) << k;
    }
    EXPECT_EQ(fft.peak(), peak);
  }
}

}  // namespace
}  // namespace lum::input
