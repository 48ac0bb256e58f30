// The real lumo on a real X server (Xvfb in CI) with the bundled example shader: Ctrl-C
// ends it in order, keys typed into its window reach it, and an edited shader reloads.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "src/platform/process.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/wav_file.hpp"

namespace lum {
namespace {

namespace fs = std::filesystem;

// Waits (bounded) until the file holds the text; the file's content either way.
std::string wait_for(const fs::path& file, std::string_view text) {
  std::string content;
  for (int i = 0; i < 1200; ++i) {
    std::error_code ec;
    if (fs::exists(file, ec)) content = test::read_file(file);
    if (content.find(text) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return content;
}

class LumoOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0')
      GTEST_SKIP() << "DISPLAY is unset: run under xvfb-run for window tests";
    // The example shader, copied so it can be edited.
    fs::copy(fs::path(LUM_SOURCE_DIR) / "examples" / "shaders" / "plasma", shader_dir);
    setenv("HOME", (dir / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("LUM_LOG", "info", 1);
  }
  void TearDown() override {
    if (child) {
      child->kill(SIGKILL);
      (void)child->wait();
    }
  }

  void start(std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {std::string(LUM_BINARY_DIR) + "/lumo", "-i", shader_dir.string(), "-s", "64x36"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    platform::SpawnOptions opts;
    opts.out = platform::Stdio::Pipe;
    opts.err_file = log;
    opts.cwd = dir.path();
    auto c = platform::spawn(argv, opts);
    ASSERT_TRUE(c) << c.error().joined();
    child.emplace(std::move(*c));
  }

  // Waits (bounded) for the end, else ends the child; gives stdout.
  std::string finish(platform::ExitStatus& status) {
    std::string out;
    char buf[256];
    ssize_t n;
    // Bounded: a run that never ends must fail the test, not hang the suite.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pollfd pfd{child->stdout_pipe().get(), POLLIN, 0};
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        ADD_FAILURE() << "lumo did not end within 60 s";
        child->kill(SIGKILL);
        break;
      }
      if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
      if ((n = ::read(child->stdout_pipe().get(), buf, sizeof buf)) <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    auto st = child->wait();
    EXPECT_TRUE(st) << st.error().joined();
    if (st) status = *st;
    child.reset();
    return out;
  }

  // Types a key into lumo's own windows (found by its process: other tests may have
  // windows of the same name on this server), so focus does not matter. Typed again
  // until it shows (bounded), in case a key arrives before the window takes input.
  bool type_until(const char* name, const std::function<bool()>& arrived) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      auto found = platform::run_capture(
          {"xdotool", "search", "--all", "--pid", std::to_string(child->pid()), "--name", "^Lumatrope$"});
      if (!found) return false;
      std::istringstream ids(found->out);
      for (std::string id; std::getline(ids, id);)
        if (!id.empty()) (void)platform::run_capture({"xdotool", "key", "--window", id, name});
      for (int i = 0; i < 40; ++i) {
        if (arrived()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    return false;
  }

  test::TempDir dir;
  fs::path shader_dir = dir / "plasma";
  fs::path log = dir / "lumo.log";
  std::optional<platform::Child> child;
};

TEST_F(LumoOnX, CtrlCEndsTheRunInOrder) {
  start();
  const std::string running = wait_for(log, "render timestamp (sec): 1\n");
  ASSERT_NE(running.find("render timestamp (sec): 1\n"), std::string::npos) << running;
  EXPECT_NE(running.find("[INFO ] watching shader: " + shader_dir.string() + "\n"), std::string::npos) << running;
  child->kill(SIGINT);
  platform::ExitStatus status;
  EXPECT_EQ(finish(status), "got ctrl-c\n");
  EXPECT_TRUE(status.success()) << status.describe();
  const std::string logged = test::read_file(log);
  EXPECT_TRUE(logged.ends_with("[INFO ] terminating\n")) << logged;
  EXPECT_EQ(test::read_file(dir / "data" / "Lumatrope" / "data" / "window.ron"),
            "#![enable(implicit_some)]\r\n(\r\n\tx: 0,\r\n\ty: 0,\r\n)");
}

TEST_F(LumoOnX, EditingTheShaderReloadsItAndABrokenSaveKeepsRunning) {
  start();
  const std::string running = wait_for(log, "render timestamp (sec): 1\n");
  ASSERT_NE(running.find("render timestamp (sec): 1\n"), std::string::npos) << running;
  const fs::path image = shader_dir / "Image.frag";
  std::string code = test::read_file(image);
  test::write_file(image, code + "\n// edited\n");
  const std::string reloaded = wait_for(log, "reloading finished");
  EXPECT_NE(reloaded.find("[INFO ] reloading shaders from disk: [\"" + shader_dir.string() + "\"]\n"),
            std::string::npos)
      << reloaded;
  ASSERT_NE(reloaded.find("[INFO ] reloading finished\n"), std::string::npos) << reloaded;

  test::write_file(image, code + "\nthis is not glsl\n");
  const std::string broken = wait_for(log, "[ERROR]");
  ASSERT_NE(broken.find("[ERROR]"), std::string::npos) << broken;
  EXPECT_EQ(broken.find("reloading finished"), broken.rfind("reloading finished")) << broken;
  // Still rendering: the next whole second is logged after the failure.
  const auto after = broken.size();
  std::string later;
  for (int i = 0; i < 600 && later.find("render timestamp", after) == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    later = test::read_file(log);
  }
  EXPECT_NE(later.find("render timestamp", after), std::string::npos) << later;
  child->kill(SIGINT);
  platform::ExitStatus status;
  finish(status);
  EXPECT_TRUE(status.success()) << status.describe();
}

// One pass through the real keyboard path: xdotool types into the window.
TEST_F(LumoOnX, KeysTypedIntoTheWindowReachTheRun) {
  start();
  const std::string running = wait_for(log, "render timestamp (sec): 0\n");
  ASSERT_NE(running.find("render timestamp"), std::string::npos) << running;
  const auto logged_count = [&](std::string_view text) {
    const std::string content = test::read_file(log);
    std::size_t n = 0;
    for (auto at = content.find(text); at != std::string::npos; at = content.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_TRUE(type_until("Up", [&] { return logged_count("[INFO ] fov: 59") > 0; })) << test::read_file(log);
  // 360° mode logs the field of view it keeps.
  const auto before = logged_count("[INFO ] fov: ");
  EXPECT_TRUE(type_until("space", [&] { return logged_count("[INFO ] fov: ") > before; })) << test::read_file(log);
  // Escape ends it (SDL windows do not survive xdotool's windowclose).
  EXPECT_TRUE(type_until("Escape", [&] { return logged_count("[INFO ] terminating\n") > 0; }));
  platform::ExitStatus status;
  EXPECT_EQ(finish(status), "");
  EXPECT_TRUE(status.success()) << status.describe();
  EXPECT_TRUE(test::read_file(log).ends_with("[INFO ] terminating\n"));
}

// An audio file in a live run: SDL's disk driver stands in for the speakers. The sound
// starts at the -t offset, K pauses and resumes it where it stopped, and the run ends
// where the file ends.
TEST_F(LumoOnX, AnAudioFilePlaysAlongPausesWithKAndEndsTheRun) {
  std::vector<std::int16_t> samples(5 * 44100);  // never zero, each names its frame
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(1 + i % 30000);
  test::write_wav16(dir / "song.wav", 44100, 1, samples);
  const fs::path played_file = dir / "played.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", played_file.c_str(), 1);
  const auto played = [&] {
    std::ifstream f(played_file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), {});
    std::vector<std::int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
  };
  const auto tail_silent = [&](bool silent) {
    const auto p = played();
    if (p.size() < 12000) return false;
    const bool zeros = std::all_of(p.end() - 2048, p.end(), [](std::int16_t v) { return v == 0; });
    return zeros == silent;
  };

  start({"-a", (dir / "song.wav").string(), "-t", "0.5"});
  EXPECT_TRUE(type_until("k", [&] { return tail_silent(true); })) << test::read_file(log);
  EXPECT_TRUE(type_until("k", [&] { return tail_silent(false); })) << test::read_file(log);
  platform::ExitStatus status;
  finish(status);  // by itself, at the end of the file
  EXPECT_TRUE(status.success()) << status.describe();
  EXPECT_TRUE(test::read_file(log).ends_with("[INFO ] terminating\n")) << test::read_file(log);

  // Without the silences, the sound is the file from 0.5 s on, without a gap.
  std::size_t frame = 22050, silent_runs = 0;
  bool in_silence = true;  // leading silence: the device's first buffer
  for (const std::int16_t v : played()) {
    if (v == 0) {
      silent_runs += in_silence || frame == 22050 ? 0 : 1;
      in_silence = true;
      continue;
    }
    in_silence = false;
    ASSERT_EQ(v, samples[frame]) << "frame " << frame;
    ++frame;
  }
  EXPECT_GE(silent_runs, 1u);
  EXPECT_GT(frame, 22050u + 44100u);
}

TEST_F(LumoOnX, AudioFilesItCannotTakeEndTheRunWithTheReason) {
  test::write_file(dir / "notes.txt", "words, not sound\n");
  std::vector<std::int16_t> samples(22050, 1000);
  test::write_wav16(dir / "slow.wav", 22050, 1, samples);
  struct Case {
    const char* file;
    const char* error;
  };
  for (const Case c : {Case{"notes.txt", "Error: Unrecognized format\n"}, Case{"slow.wav", "Error: 22050\n"}}) {
    start({"-a", (dir / c.file).string()});
    platform::ExitStatus status;
    finish(status);
    EXPECT_EQ(status.code, 1) << c.file;
    const std::string logged = test::read_file(log);
    EXPECT_TRUE(logged.ends_with(c.error)) << logged;
  }
}

}  // namespace
}  // namespace lum
