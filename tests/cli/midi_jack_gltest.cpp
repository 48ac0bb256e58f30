// A MIDI port on a JACK server that stops answering (SIGSTOP) or goes away, through the
// built lumo recording in a window on the X display: the run never waits for the server
// for long, Ctrl-C ends it at once, and no unplayable file is left.
#include <rtmidi/RtMidi.h>
#include <signal.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "src/platform/process.hpp"
#include "tests/support/jack/jack_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace lum::test {
namespace {

namespace fs = std::filesystem;
using platform::ExitStatus;
using Clock = std::chrono::steady_clock;

constexpr const char* shader_ron =
    "#![enable(implicit_some)]\n(\n\tmeta: (\n\t\tid: \"-1\",\n\t\tname: \"jack\",\n\t\tdescription: \"\",\n"
    "\t\ttags: [],\n\t),\n\tpasses: {\n\t\tImage: (\n\t\t\tparams: {},\n\t\t\tinputs: [None, None, None, None],\n"
    "\t\t),\n\t},\n)\n";
constexpr const char* frag = "void mainImage(out vec4 c, in vec2 p) { c = vec4(p.x / 16.0, 0.0, 0.0, 1.0); }\n";

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class MidiJackThroughLumo : public ::testing::Test {
 protected:
  void SetUp() override {
    if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (the test script runs ctest under xvfb-run)";
    ASSERT_EQ(jack.error(), "");
    const auto home = dir / "home";
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("LUM_LOG", "info", 1);
    fs::create_directories(shader);
    write_file(shader / "shader.ron", shader_ron);
    write_file(shader / "Image.frag", frag);
    keyboard = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "synth");
    keyboard->openVirtualPort("Keyboard");
  }
  // The test's own client closes through the server.
  void TearDown() override { jack.thaw(); }

  platform::Child start(std::vector<std::string> args) {
    args.insert(args.begin(), {std::string(LUM_BINARY_DIR) + "/lumo", "-i", shader.string(), "-s", "16x8", "-m",
                               "Keyboard"});
    platform::SpawnOptions o;
    o.cwd = dir.path();
    o.out = platform::Stdio::Null;
    o.err_file = log_path;
    auto child = platform::spawn(args, o);
    if (!child) ADD_FAILURE() << child.error().joined();
    return child ? std::move(*child) : platform::Child();
  }

  std::string log() const { return read_file(log_path); }

  // Waits until lumo's log holds `text` (false when lumo ended first).
  bool wait_for_log(platform::Child& child, const std::string& text) {
    const auto deadline = Clock::now() + std::chrono::minutes(1);
    while (Clock::now() < deadline) {
      if (log().find(text) != std::string::npos) return true;
      auto st = child.try_wait();
      if (!st || *st) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // lumo's end, which must come within `limit`; else the test fails, the server is
  // thawed and lumo killed.
  ExitStatus ends_within(platform::Child& child, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
      auto st = child.try_wait();
      if (!st) break;
      if (*st) return **st;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "lumo did not end within " << limit.count() << " ms; its log:\n" << log();
    jack.thaw();
    child.kill(SIGKILL);
    return child.wait().value_or(ExitStatus{});
  }

  // Whether ffmpeg decodes `file` whole, with at least one frame.
  static bool playable(const fs::path& file) {
    auto r = platform::run_capture({"ffmpeg", "-v", "error", "-i", file.string(), "-f", "rawvideo", "-"});
    return r && r->status.success() && r->err.empty() && !r->out.empty();
  }

  JackServer jack;
  TempDir dir;
  fs::path shader = dir / "jack";
  fs::path log_path = dir / "lumo.log";
  std::unique_ptr<RtMidiOut> keyboard;
};

// Frozen before lumo starts: the port is not found once the server has had its couple of
// seconds, and the recording leaves nothing behind.
TEST_F(MidiJackThroughLumo, AFrozenServerEndsTheRecordingWithAClearError) {
  jack.freeze();
  const fs::path file = dir / "out.mp4";
  platform::Child lumo = start({"rec", "-l", "3", "-o", file.string()});
  const ExitStatus st = ends_within(lumo, std::chrono::seconds(20));
  const std::string logged = log();
  EXPECT_FALSE(st.success()) << logged;
  EXPECT_NE(logged.find("[WARN ] the JACK server did not answer within 2000 ms"), std::string::npos) << logged;
  EXPECT_NE(logged.find("Error: midi input port 'Keyboard' not found\n\nCaused by:\n    no MIDI input ports (no ALSA "
                        "sequencer, and the JACK server does not answer)"),
            std::string::npos)
      << logged;
  EXPECT_FALSE(fs::exists(file));
}

// Ctrl-C while lumo waits for the frozen server at start-up, and while it records from a
// port whose server froze during the run: the run ends well and leaves no unplayable
// file. Without the stop flag the first would end only after the answer time, failed,
// and the second never. The deadlines allow for a loaded machine; alone it takes well
// under two seconds.
TEST_F(MidiJackThroughLumo, CtrlCEndsTheRunWhileTheServerIsFrozen) {
  {
    SCOPED_TRACE("frozen at start-up");
    const fs::path file = dir / "start.mp4";
    jack.freeze();
    platform::Child lumo = start({"rec", "-l", "3", "-o", file.string()});
    // The MIDI input is opened right after the shader.
    ASSERT_TRUE(wait_for_log(lumo, "load pass Image")) << log();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    lumo.kill(SIGINT);
    const ExitStatus st = ends_within(lumo, std::chrono::seconds(10));
    const std::string logged = log();
    EXPECT_TRUE(st.success()) << st.describe() << "\n" << logged;
    EXPECT_EQ(logged.find("did not answer"), std::string::npos) << logged;
    EXPECT_FALSE(fs::exists(file));
    jack.thaw();
  }
  {
    SCOPED_TRACE("frozen during the run");
    const fs::path file = dir / "run.mp4";
    platform::Child lumo = start({"rec", "--real-time", "-l", "60", "-o", file.string()});
    ASSERT_TRUE(wait_for_log(lumo, "midi input port: synth:Keyboard (JACK)")) << log();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // some frames recorded
    jack.freeze();
    lumo.kill(SIGINT);
    const ExitStatus st = ends_within(lumo, std::chrono::seconds(10));
    const std::string logged = log();
    EXPECT_TRUE(st.success()) << st.describe() << "\n" << logged;
    EXPECT_NE(logged.find("[WARN ] the JACK server did not answer within 1000 ms: the MIDI client is left open"),
              std::string::npos)
        << logged;
    EXPECT_TRUE(!fs::exists(file) || playable(file)) << logged;
  }
}

// A server that goes away during the run: logged once as an error, and the run records
// to its end.
TEST_F(MidiJackThroughLumo, AServerThatGoesAwayIsLoggedOnce) {
  const fs::path file = dir / "out.mp4";
  platform::Child lumo = start({"rec", "--real-time", "-l", "2", "-o", file.string()});
  ASSERT_TRUE(wait_for_log(lumo, "midi input port: synth:Keyboard (JACK)")) << log();
  jack.stop();
  const ExitStatus st = ends_within(lumo, std::chrono::seconds(30));
  const std::string logged = log();
  EXPECT_TRUE(st.success()) << st.describe() << "\n" << logged;
  EXPECT_EQ(count_of(logged, "[ERROR] Error on MIDI input port synth:Keyboard: JACK server lost: "), 1u) << logged;
  EXPECT_EQ(count_of(logged, "[ERROR]"), 1u) << logged;
  EXPECT_TRUE(playable(file)) << logged;
}

}  // namespace
}  // namespace lum::test
