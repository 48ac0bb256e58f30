#pragma once
// Test media made with the real ffmpeg, and the working folder moved into a temporary
// one (recordings write ffmpeg.log there).
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/platform/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace lum::test {

// Runs a program to its end; a failure fails the test. Returns its standard output.
inline std::string run_ok(const std::vector<std::string>& argv) {
  auto r = platform::run_capture(argv);
  EXPECT_TRUE(r) << r.error().joined();
  if (!r) return {};
  EXPECT_TRUE(r->status.success()) << argv[0] << ": " << r->status.describe() << "\n" << r->err;
  return r->out;
}

// A fixture whose working folder is a fresh temporary folder.
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override { std::filesystem::current_path(old_); }
  const std::filesystem::path& dir() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::filesystem::path old_;
};

// A shell script found as "ffmpeg" before the real one while this lives; PATH is put
// back however the test ends.
class StandInFfmpeg {
 public:
  StandInFfmpeg(const std::filesystem::path& bin, const std::string& script) : old_path_(std::getenv("PATH")) {
    std::filesystem::create_directories(bin);
    write_file(bin / "ffmpeg", "#!/bin/sh\n" + script);
    std::filesystem::permissions(bin / "ffmpeg", std::filesystem::perms::owner_all);
    setenv("PATH", (bin.string() + ":" + old_path_).c_str(), 1);
  }
  StandInFfmpeg(const StandInFfmpeg&) = delete;
  StandInFfmpeg& operator=(const StandInFfmpeg&) = delete;
  ~StandInFfmpeg() { setenv("PATH", old_path_.c_str(), 1); }

 private:
  std::string old_path_;
};

// A sine tone of the given length as a WAV file.
inline void make_wav(const std::filesystem::path& p, double seconds, int rate = 44100) {
  run_ok({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
          "sine=frequency=440:sample_rate=" + std::to_string(rate) + ":duration=" + std::to_string(seconds),
          std::filesystem::absolute(p).string()});
}

// A 16-bit mono WAV at 44100 Hz that holds not a single sample frame: the header alone.
inline void make_empty_wav(const std::filesystem::path& p) {
  const auto le = [](std::uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
  };
  const std::string wav = "RIFF" + le(36, 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(44100, 4) +
                          le(88200, 4) + le(2, 2) + le(16, 2) + "data" + le(0, 4);
  std::ofstream(p, std::ios::binary) << wav;
}

// A short H.264 MP4 made by ffmpeg itself.
inline void make_mp4(const std::filesystem::path& p, double seconds) {
  run_ok({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
          "testsrc2=size=64x48:rate=10:duration=" + std::to_string(seconds), "-pix_fmt", "yuv420p", "-c:v",
          "libx264", std::filesystem::absolute(p).string()});
}

// A lossless clip (FFV1) of `frames` frames at `rate` whose frame n is grey n × 16 all
// over (n < 16), so that a decoded frame tells its number exactly.
inline void make_counter_clip(const std::filesystem::path& p, unsigned width, unsigned height, unsigned frames,
                              unsigned rate = 10) {
  run_ok({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
          "nullsrc=s=" + std::to_string(width) + "x" + std::to_string(height) + ":r=" + std::to_string(rate) +
              ",format=gbrp,geq=r='N*16':g='N*16':b='N*16'",
          "-frames:v", std::to_string(frames), "-c:v", "ffv1", std::filesystem::absolute(p).string()});
}

// The number of a counter clip's frame, from its first pixel.
inline int counter_frame_number(const std::vector<std::uint8_t>& frame) { return frame.empty() ? -1 : frame[0] / 16; }

// The colour that marks frame i (distinct for i < 25).
inline std::array<std::uint8_t, 3> frame_colour(unsigned i) {
  return {static_cast<std::uint8_t>(10 * i), static_cast<std::uint8_t>(250 - 10 * i), 128};
}

// A read-back style frame (bottom row first): the picture's top half has the frame's
// colour, its bottom half is black.
inline std::vector<std::uint8_t> make_frame(unsigned w, unsigned h, unsigned i) {
  std::vector<std::uint8_t> f(std::size_t{w} * h * 3, 0);
  const auto c = frame_colour(i);
  for (unsigned row = h / 2; row < h; ++row)  // rows from the bottom: the upper half
    for (unsigned x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k) f[(std::size_t{row} * w + x) * 3 + k] = c[k];
  return f;
}

// "key=value" lines of ffprobe for the first video or audio stream.
inline std::string probe_stream(const std::filesystem::path& p, const std::string& stream,
                                const std::string& entries, bool count_frames = false) {
  std::vector<std::string> argv = {"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                                   "stream=" + entries, "-of", "default=noprint_wrappers=1"};
  if (count_frames) argv.insert(argv.begin() + 1, "-count_frames");
  argv.push_back(std::filesystem::absolute(p).string());
  return run_ok(argv);
}

}  // namespace lum::test
