#include "src/input/audio/playback.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.hpp"
#include "tests/support/wav_file.hpp"

namespace lum::input {
namespace {

using namespace std::chrono_literals;

// SDL's disk driver plays in real time into a raw file of the device's samples (16-bit,
// the file's own rate and channels: nothing to convert).
class PlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir_ / "played.raw").c_str(), 1);
    // Mono 44100 Hz, 3 s, never zero, each sample names its frame.
    std::vector<std::int16_t> s(3 * 44100);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::int16_t>(1 + i % 30000);
    test::write_wav16(dir_ / "song.wav", 44100, 1, s);
  }

  // The device may play a buffer of silence before the first pull: leading zeros (the
  // file has none) are not the file's.
  std::vector<std::int16_t> played() {
    std::ifstream f(dir_ / "played.raw", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), {});
    std::vector<std::int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    out.erase(out.begin(), std::find_if(out.begin(), out.end(), [](std::int16_t v) { return v != 0; }));
    return out;
  }

  // Waits (bounded) until at least n samples were played.
  void wait_played(std::size_t n) {
    for (int i = 0; i < 500 && played().size() < n; ++i) std::this_thread::sleep_for(10ms);
  }

  static std::int16_t frame_value(std::size_t frame) { return static_cast<std::int16_t>(1 + frame % 30000); }

  test::TempDir dir_;
};

TEST_F(PlaybackTest, PlaysFromTheStartOffsetAndStopsWhenReleased) {
  auto p = AudioPlayback::start(dir_ / "song.wav", 0.25f);
  ASSERT_TRUE(p) << p.error().joined();
  wait_played(8192);
  p->reset();
  const auto out = played();
  ASSERT_GE(out.size(), 8192u);
  for (std::size_t i = 0; i < 8192; ++i) ASSERT_EQ(out[i], frame_value(11025 + i)) << i;
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(played().size(), out.size()) << "nothing plays after the release";
}

TEST_F(PlaybackTest, PauseAndResumeContinueWhereTheSoundStopped) {
  auto p = AudioPlayback::start(dir_ / "song.wav", std::nullopt);
  ASSERT_TRUE(p) << p.error().joined();
  wait_played(4096);
  for (int round = 0; round < 2; ++round) {
    (*p)->send(true);
    (*p)->send(true);  // a repeat changes nothing
    std::this_thread::sleep_for(150ms);
    (*p)->send(false);
    std::this_thread::sleep_for(150ms);
  }
  p->reset();
  // The sound, with the silences of the pauses taken out, is the file from its start.
  const auto out = played();
  std::size_t frame = 0, silent_runs = 0;
  bool in_silence = false;
  for (const std::int16_t s : out) {
    if (s == 0) {
      silent_runs += in_silence ? 0 : 1;
      in_silence = true;
      continue;
    }
    in_silence = false;
    ASSERT_EQ(s, frame_value(frame)) << "frame " << frame;
    ++frame;
  }
  EXPECT_GE(silent_runs, 2u);
  EXPECT_GT(frame, 4096u);
}

TEST_F(PlaybackTest, WithoutAnOutputTheRunGoesOnAndBadFilesAreRefused) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  auto p = AudioPlayback::start(dir_ / "song.wav", std::nullopt);
  ASSERT_TRUE(p) << p.error().joined();
  (*p)->send(true);
  (*p)->send(false);
  p->reset();  // joins a thread that has already given up

  test::write_file(dir_ / "notes.txt", "no sound in here, only words to read\n");
  auto text = AudioPlayback::start(dir_ / "notes.txt", std::nullopt);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().joined(), "Unrecognized format");
}

}  // namespace
}  // namespace lum::input
