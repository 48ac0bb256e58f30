// The start of a run as a user sees it: the built lumo with its own home and working folder.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "corrow/folders.hpp"
#include "src/platform/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace lum::test {
namespace {

class StartupBinary : public ::testing::Test {
 protected:
  // Skips the test when a Lumatrope.ron lies above the temporary folder or above the binary's
  // folder, because the config lookup searches both trees and a file found there would change
  // every expected message below.
  void SetUp() override {
    for (const std::filesystem::path& start : {dir_.path(), std::filesystem::path(LUM_BINARY_DIR)})
      if (corrow::find_file_in_ancestors(start, "Lumatrope.ron"))
        GTEST_SKIP() << "a Lumatrope.ron lies in an ancestor of " << start;
  }
  // Runs lumo through env -i, so no variable of the test's own environment reaches it. HOME and
  // XDG_DATA_HOME point into the temporary folder, and PATH is cut to /usr/bin:/bin. The working
  // folder is the temporary folder, so relative names like bad.ron resolve there.
  platform::Output run(const std::vector<std::string>& args) {
    const std::string home = (dir_ / "home").string();
    std::vector<std::string> argv{"/usr/bin/env", "-i", "HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share",
                                  "PATH=/usr/bin:/bin", std::string(LUM_BINARY_DIR) + "/lumo"};
    // The test's own arguments follow the binary's path, so they reach lumo unchanged.
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = platform::run_capture(argv, platform::SpawnOptions{.cwd = dir_.path()});
    // A spawn failure is recorded here and an empty Output is returned, so the caller's checks
    // fail instead of dereferencing an error.
    EXPECT_TRUE(r) << r.error().joined();
    return r ? *r : platform::Output{};
  }
  TempDir dir_;
};

// Each case must end with status 1, nothing on stdout and exactly the listed stderr, checked after
// the ffmpeg and ffprobe lines are stripped.
TEST_F(StartupBinary, ReportsWhatStopsTheStart) {
  write_file(dir_ / "bad.ron", "(\n\tfps 30,\n)");
  // A config naming bad.ron as its project must reach the same syntax error through the config
  // path.
  write_file(dir_ / "cfg.ron", "(project: Some(\"bad.ron\"))");
  write_file(dir_ / "nan.ron", "(fov: NaN)");
  write_file(dir_ / "narrow.ron", "(fov: 1e-45)");
  // Builds a one-second sine wave as song.wav with ffmpeg's lavfi input, so the -a case has a real
  // audio file. The test therefore needs ffmpeg on PATH.
  ASSERT_TRUE(platform::run_capture({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=1",
                                     (dir_ / "song.wav").string()}));
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The -t case starts 1e9 at 30 fps, far beyond frame 2147483647, the largest signed 32-bit
  // value.
  const Case cases[] = {
      {{"-i", "bad.ron", "fin", "x.mp4"},
       "[INFO ] load project file: bad.ron\n"
       "Error: loading project file failed. ensure that it's valid RON syntax\n\nCaused by:\n    2:6: Expected colon\n"},
      {{"fin", "x.mp4"}, "Error: no project file specified. either in config or as arg\n"},
      {{"-s", "1080p", "-i", "abc", "fin", "x.mp4"},
       "[INFO ] load single shader: abc\nError: invalid resolution\n"},
      {{"--cfg", "cfg.ron", "fin", "x.mp4"},
       "[INFO ] load config file: cfg.ron\n[INFO ] load project file: bad.ron\n"
       "Error: loading project file failed. ensure that it's valid RON syntax\n\nCaused by:\n    2:6: Expected colon\n"},
      {{"--cfg", "none.ron", "-i", "abc"},
       "[INFO ] load config file: none.ron\nError: No such file or directory\n"},
      {{"-i", "not/there", "fin", "x.mp4"}, "Error: invalid shader id/url or non-existent path: not/there\n"},
      {{"-i", "nan.ron", "fin", "x.mp4"},
       "[INFO ] load project file: nan.ron\nError: invalid project file: nan.ron\n\nCaused by:\n"
       "    `fov` must be a number of degrees above 0 and below 180, not nan\n"},
      {{"-i", "narrow.ron", "fin", "x.mp4"},
       "[INFO ] load project file: narrow.ron\nError: invalid project file: narrow.ron\n\nCaused by:\n"
       "    `fov` of 1e-45 degrees is too narrow: the tangent of its half-angle underflows in 32-bit floats\n"},
      // Refused before ffmpeg starts: no recording is left.
      {{"-i", "abc", "-a", "song.wav", "-t", "1e9", "rec", "-e"},
       "[INFO ] load single shader: abc\nError: invalid start time -t 1000000000: at 30 fps it starts past frame "
       "2147483647, the last the frame counter holds\n"},
      {{"-i", "abc", "rec", "-l", "4294967295"},
       "[INFO ] load single shader: abc\nError: invalid recording length -l 4294967295: at 30 fps it ends past "
       "frame 2147483647, the last the frame counter holds\n"},
      {{"-i", "abc", "rec", "-l", "0"},
       "[INFO ] load single shader: abc\nError: invalid recording length -l 0: it must be at least one frame\n"},
      // A capture device has no file to finalize with.
      {{"-i", "abc", "-a", "-", "rec", "-f"}, "[INFO ] load single shader: abc\nError: missing audio file: -a <path>\n"},
  };
  for (const auto& c : cases) {
    const auto r = run(c.args);
    // Tool checks may log lines of their own first.
    std::string err = r.err;
    while (err.starts_with("[INFO ] ffmpeg ") || err.starts_with("[INFO ] ffprobe ")) err.erase(0, err.find('\n') + 1);
    // The first argument is printed only to help tell a failing case apart.
    EXPECT_EQ(err, c.err) << c.args.front();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status.code, 1);
  }
  // The rec cases are refused before any recording or ffmpeg log is written, so neither file may
  // exist afterwards.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "rec.mp4"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ffmpeg.log"));
}

// A FIFO as -a is refused before the recorder's ffmpeg starts (which would wait on it
// for good), so lumo ends at once and leaves no ffmpeg behind.
TEST_F(StartupBinary, AFifoAsTheAudioFileIsRefusedBeforeFfmpegStarts) {
  const auto fifo = dir_ / "f";
  // Creates a named pipe with mode 0600. Opening it for reading would block until a writer
  // appears.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // An empty folder serves as the -i shader input.
  std::filesystem::create_directory(dir_ / "shader");
  const std::string home = (dir_ / "home").string();
  // stderr goes to lumo.log so the error can still be read after the process ends or is killed.
  platform::SpawnOptions o{.out = platform::Stdio::Pipe, .err_file = dir_ / "lumo.log", .cwd = dir_.path()};
  auto child = platform::spawn({"/usr/bin/env", "-i", "HOME=" + home, "PATH=/usr/bin:/bin",
                                std::string(LUM_BINARY_DIR) + "/lumo", "-i", "shader", "-a", "f", "rec", "-e", "-l",
                                "1"},
                               o);
  ASSERT_TRUE(child) << child.error().joined();
  // Polls every 20 ms for up to 60 s. A try_wait error counts as still running, through
  // value_or(nullopt).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::optional<platform::ExitStatus> st;
  while (!st && std::chrono::steady_clock::now() < deadline) {
    st = child->try_wait().value_or(std::nullopt);
    if (!st) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // An ffmpeg left waiting on the FIFO names it on its command line.
  std::vector<pid_t> waiting;
  std::error_code ec;
  // /proc/<pid>/cmdline holds the arguments separated by NUL bytes. "\0f\0" therefore matches an
  // argument that is exactly "f". Comparing the cwd link with the temporary folder limits the
  // match to ffmpegs started from this test's folder. The error_code form keeps a vanished or
  // unreadable entry from throwing.
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string cmdline = read_file(entry.path() / "cmdline");
    if (cmdline.starts_with("ffmpeg") && cmdline.find(std::string("\0f\0", 3)) != std::string::npos &&
        std::filesystem::read_symlink(entry.path() / "cwd", ec) == dir_.path())
      waiting.push_back(std::stoi(entry.path().filename().string()));
  }
  // Kills any waiting ffmpeg before the assertions, so none outlives the test even when it fails.
  for (pid_t pid : waiting) ::kill(pid, SIGKILL);
  // If lumo never ended, it is killed here and the test stops with its log.
  if (!st) {
    child->kill(SIGKILL);
    FAIL() << "lumo did not end: " << read_file(dir_ / "lumo.log");
  }
  EXPECT_EQ(st->code, 1);
  EXPECT_NE(read_file(dir_ / "lumo.log").find("Error: f is not a regular file"), std::string::npos)
      << read_file(dir_ / "lumo.log");
  EXPECT_TRUE(waiting.empty()) << "an ffmpeg was left waiting on the FIFO";
  EXPECT_FALSE(std::filesystem::exists(dir_ / "rec.mkv"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ffmpeg.log"));
}

// -1 and 0 lie at or below the lower bound, 180 is the excluded upper bound and 1e30 lies far
// above it. The parse error goes to stdout, followed by a blank line, not to stderr.
TEST_F(StartupBinary, FieldOfViewOptionIsRefusedOutsideItsRange) {
  for (const char* fov : {"-1", "0", "180", "1e30"}) {
    const auto r = run({"-i", "abc", "-f", fov, "fin", "x.mp4"});
    EXPECT_EQ(r.out, fmt::format("Error parsing option '-f' with value '{}': a field of view must lie above 0 and "
                                 "below 180 degrees\n\n",
                                 fov));
    EXPECT_EQ(r.status.code, 1);
  }
}

// 1e-45 lies inside (0, 180) but is refused by the separate underflow check.
TEST_F(StartupBinary, FieldOfViewTooNarrowToDrawIsRefused) {
  const auto r = run({"-i", "abc", "-f", "1e-45", "fin", "x.mp4"});
  EXPECT_EQ(r.out, "Error parsing option '-f' with value '1e-45': a field of view of 1e-45 degrees is too narrow: the "
                   "tangent of its half-angle underflows in 32-bit floats\n\n");
  EXPECT_EQ(r.status.code, 1);
}

TEST_F(StartupBinary, FinReachesTheFinalizingStep) {
  // Past the config, input and resolution, finalizing wants the audio file.
  const auto r = run({"-i", "abc", "fin", "x.mp4"});
  // find is used instead of equality, because log lines may precede the error.
  EXPECT_NE(r.err.find("Error: missing audio file: -a <path>\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.status.code, 1);
}

}  // namespace
}  // namespace lum::test
