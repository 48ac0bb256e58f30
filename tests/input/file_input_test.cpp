/*
 * Tests AudioFileInput and its helpers. The pure helpers are frames_due with its carried fraction,
 * saturating counts and start offsets, and mono mixing. The fixture writes WAVs into a temporary
 * directory, then opens them with an optional start time in seconds. Each update(fps, peak,
 * window) call shifts the window left by the number of frames due and appends the new mono samples
 * at its end. It feeds each delivered sample to the PeakFollower, and returns true once the file
 * has nothing left. Further tests check which files open refuses and that the format is recognised
 * by content rather than by the file's name.
 */
#include "src/input/audio/file_input.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "src/platform/process.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/unreadable_files.hpp"
#include "tests/support/wav_file.hpp"

namespace lum::input {
namespace {

using Window = std::array<float, audio_window_len>;

TEST(AudioFileInput, FramesDuePerRenderedFrame) {
  struct Case {
    std::uint32_t rate;
    std::uint16_t fps;
    std::vector<std::uint64_t> expect;
  };
  // 44100 / 24 = 1837.5, so the carried half frame makes the counts alternate 1837 and 1838. 44100
  // / 60 = 735 exactly.
  const Case cases[] = {
      {44100, 24, {1837, 1838, 1837, 1838}},
      {44100, 60, {735, 735, 735, 735}},
      {44100, 20, {2205, 2205, 2205}},
      {48000, 60, {800, 800, 800}},
  };
  for (const auto& c : cases) {
    // The fraction is the state carried between calls, so it starts again at zero for each case.
    double fraction = 0.0;
    for (const std::uint64_t want : c.expect) EXPECT_EQ(frames_due(c.rate, c.fps, fraction), want) << c.rate << "/" << c.fps;
  }
}

TEST(AudioFileInput, CountsSaturate) {
  struct Case {
    double x;
    std::uint64_t want;
  };
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  // 2^64 does not fit a uint64 and saturates to max. NaN and negative values give 0, and 1.999
  // truncates to 1.
  for (const Case c : {Case{-1.0, 0}, Case{std::nan(""), 0}, Case{0.0, 0}, Case{1.999, 1}, Case{66150.0, 66150},
                       Case{18446744073709551616.0, max}, Case{1e30, max}})
    EXPECT_EQ(saturating_count(c.x), c.want) << c.x;
  // 1.5 s at 44100 Hz is 66150 frames. A negative or absent start gives 0.
  EXPECT_EQ(start_offset_frames(44100, 1.5f), 66150u);
  EXPECT_EQ(start_offset_frames(44100, -2.f), 0u);
  EXPECT_EQ(start_offset_frames(48000, std::nullopt), 0u);
}

TEST(AudioFileInput, ConvertsAndMixesSamples) {
  struct Case {
    std::vector<std::int16_t> frame;
    float mono;
  };
  const Case cases[] = {
      {{32767, 32767}, 1.f},
      {{-32768, -32768}, -1.f},
      {{16384, -16384}, 7.6293945e-06f},  // +/- halves differ: 32767 vs 32768
      {{0}, 0.f},
      {{-16384}, -0.5f},
      {{32767, 0, -32768}, 0.f},
  };
  // Each channel is converted before averaging: (1 + 0 - 1) / 3 = 0, and 16384 and -16384 differ
  // by their scales.
  for (const auto& c : cases) EXPECT_EQ(mono_of_frame(c.frame), c.mono) << c.frame.size() << " " << c.frame[0];
}

class FileInputTest : public ::testing::Test {
 protected:
  // Mono file, frame i = i % 30000: mono sample (i % 30000) / 32767.
  std::filesystem::path ramp(std::size_t frames, std::uint32_t rate = 44100, const char* name = "ramp.wav") {
    std::vector<std::int16_t> s(frames);
    // The ramp wraps at 30000 so every value fits an int16.
    for (std::size_t i = 0; i < frames; ++i) s[i] = static_cast<std::int16_t>(i % 30000);
    const auto p = dir_ / name;
    test::write_wav16(p, rate, 1, s);
    return p;
  }
  static float ramp_at(std::size_t i) { return sample_to_f32(static_cast<std::int16_t>(i % 30000)); }

  test::TempDir dir_;
};

TEST_F(FileInputTest, WindowFollowsTheFileFrameByFrameFromTheStartOffset) {
  struct Case {
    std::optional<float> time;
    std::uint16_t fps;
    std::size_t first;  // file frame that the first update's first new sample holds
    std::size_t n;      // samples written per update
  };
  // A start of 0.05 s is 2205 frames. At 20 fps the 2205 frames due exceed the 2048-sample window,
  // so only the newest 2048 arrive: 2205 - 2048 = 157.
  const Case cases[] = {
      {std::nullopt, 60, 0, 735},
      {-1.f, 60, 0, 735},
      {0.05f, 60, 2205, 735},
      {std::nullopt, 20, 157, 2048},  // 2205 due: the oldest 157 are skipped unseen
  };
  const auto path = ramp(10000);
  for (const auto& c : cases) {
    auto in = AudioFileInput::open(path, c.time);
    ASSERT_TRUE(in) << in.error().joined();
    EXPECT_EQ(in->sample_rate(), 44100u);
    Window w{};
    PeakFollower peak(44100), expect_peak(44100);
    // While the file still has frames, update returns false.
    ASSERT_FALSE(in->update(c.fps, peak, w));
    // The window started at zero, so everything left of the new block (2048 - n samples) is still
    // zero.
    for (std::size_t i = 0; i < audio_window_len - c.n; ++i) ASSERT_EQ(w[i], 0.f) << i;
    for (std::size_t i = 0; i < c.n; ++i) {
      ASSERT_EQ(w[audio_window_len - c.n + i], ramp_at(c.first + i)) << i;
      expect_peak.feed(ramp_at(c.first + i));
    }
    // The peak was fed exactly the delivered samples, in order.
    EXPECT_EQ(peak.level(), expect_peak.level());
    // The next update continues right after, the old samples moved left.
    const float newest = w.back();
    ASSERT_FALSE(in->update(c.fps, peak, w));
    if (c.n < audio_window_len) {
      // The previous newest sample now sits just before the new block.
      EXPECT_EQ(w[audio_window_len - c.n - 1], newest);
    }
    // At 20 fps the first update consumed 2205 frames and the second skips 157 more.
    const std::size_t next_first = c.fps == 20 ? 2205 + 157 : c.first + c.n;
    EXPECT_EQ(w[audio_window_len - c.n], ramp_at(next_first));
  }
}

TEST_F(FileInputTest, EndsWithAShortUpdateThenTrue) {
  // 1570 frames at 60 fps: two updates of 735, then one of 100.
  const auto path = ramp(735 * 2 + 100);
  auto in = AudioFileInput::open(path, std::nullopt);
  ASSERT_TRUE(in);
  Window w{};
  PeakFollower peak(44100);
  EXPECT_FALSE(in->update(60, peak, w));
  EXPECT_FALSE(in->update(60, peak, w));
  const Window before = w;
  EXPECT_FALSE(in->update(60, peak, w)) << "a short last update still delivers";
  // The third update's 100 frames start at file frame 1470.
  for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(w[audio_window_len - 735 + i], ramp_at(1470 + i));
  // Past the delivered frames the rotated-in oldest samples stay.
  for (std::size_t i = 100; i < 735; ++i) EXPECT_EQ(w[audio_window_len - 735 + i], before[i]) << i;
  const float level = peak.level();
  // Once the file is exhausted, update keeps returning true and feeds nothing more to the peak.
  EXPECT_TRUE(in->update(60, peak, w));
  EXPECT_TRUE(in->update(60, peak, w));
  EXPECT_EQ(peak.level(), level);

  // 60 s lies far past the file's 1570 frames, so the first update already reports the end.
  auto late = AudioFileInput::open(path, 60.f);  // start beyond the end
  ASSERT_TRUE(late);
  EXPECT_TRUE(late->update(60, peak, w));
}

TEST_F(FileInputTest, RefusesWhatItDoesNotTake) {
  // A 22050 Hz file is refused with an error naming its rate.
  ramp(100, 22050, "slow.wav");
  test::write_file(dir_ / "notes.txt", "this is no audio at all, just some words in a file\n");
  std::filesystem::create_directory(dir_ / "folder");
  test::plant_unreadable(test::Unreadable::Fifo, dir_ / "fifo");  // no writer ever comes
  struct Case {
    const char* name;
    std::string error;
  };
  for (const Case& c : {Case{"slow.wav", "22050"}, Case{"notes.txt", "Unrecognized format"},
                        Case{"folder", "Is a directory"}, Case{"missing.wav", "No such file or directory"},
                        Case{"fifo", (dir_ / "fifo").string() + " is not a regular file"}}) {
    auto in = AudioFileInput::open(dir_ / c.name, std::nullopt);
    ASSERT_FALSE(in) << c.name;
    EXPECT_EQ(in.error().joined(), c.error) << c.name;
  }
}

TEST_F(FileInputTest, RecognisesContentNotNames) {
  // An MP3 with a misleading name, a WAV named .mp3, and a FLAC file (refused).
  const auto run = [](std::vector<std::string> argv) {
    auto r = platform::run_capture(argv);
    ASSERT_TRUE(r && r->status.success()) << argv.back();
  };
  const std::string tone = "sine=frequency=440:sample_rate=48000:duration=0.5";
  // MP3 content under a .bin name.
  run({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", tone, "-f", "mp3", (dir_ / "song.bin").string()});
  // FLAC content under a .wav name.
  run({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", tone, "-f", "flac", (dir_ / "song.wav").string()});
  // WAV content under an .mp3 name; it is accepted below.
  ramp(1000, 44100, "ramp.mp3");

  auto mp3 = AudioFileInput::open(dir_ / "song.bin", std::nullopt);
  ASSERT_TRUE(mp3) << mp3.error().joined();
  EXPECT_EQ(mp3->sample_rate(), 48000u);
  Window w{};
  PeakFollower peak(48000);
  // Five updates at 60 fps take 3200 of the tone's 24000 frames at 48000 Hz.
  for (int i = 0; i < 5; ++i) ASSERT_FALSE(mp3->update(60, peak, w));
  EXPECT_GT(peak.level(), 0.1f) << "ffmpeg's tone (amplitude 1/8) decodes to sound";

  EXPECT_TRUE(AudioFileInput::open(dir_ / "ramp.mp3", std::nullopt));
  auto flac = AudioFileInput::open(dir_ / "song.wav", std::nullopt);
  ASSERT_FALSE(flac);
  EXPECT_EQ(flac.error().joined(), "Unrecognized format");
}

TEST_F(FileInputTest, FloatWavsKeepTheirLevel) {
  // Full scale maps to the 16-bit ends; louder samples clip and NaN is silence.
  const std::vector<double> samples = {1.0, -1.0, 0.5, -0.5, 0.0, 2.0, -3.0, std::nan("")};
  // 0.5 comes back as sample_to_f32(16384) and -0.5 comes back exactly. The float goes through
  // 16-bit values, whose two ends are scaled differently.
  const std::vector<float> expect = {1.f, -1.f, sample_to_f32(16384), -0.5f, 0.f, 1.f, -1.f, 0.f};
  for (const int sub : {SF_FORMAT_FLOAT, SF_FORMAT_DOUBLE}) {
    const auto path = dir_ / "float.wav";
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | sub;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    // This is a mono file, so each frame written is one sample.
    ASSERT_EQ(sf_writef_double(f, samples.data(), static_cast<sf_count_t>(samples.size())),
              static_cast<sf_count_t>(samples.size()));
    // Closing finishes the file before it is opened for reading.
    sf_close(f);

    auto in = AudioFileInput::open(path, std::nullopt);
    ASSERT_TRUE(in) << in.error().joined();
    Window w{};
    PeakFollower peak(44100);
    ASSERT_FALSE(in->update(60, peak, w));
    // 8 samples delivered of the 735 due: they sit right after the 2048 - 735 rotated-in zeros.
    for (std::size_t i = 0; i < expect.size(); ++i) EXPECT_EQ(w[audio_window_len - 735 + i], expect[i]) << sub << " " << i;
  }
}

}  // namespace
}  // namespace lum::input
