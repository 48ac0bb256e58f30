// MIDI input through the real lumo: a port on a private JACK server drives the MIDI
// texture that a shader samples, read back from a lossless recording.
#include <gtest/gtest.h>
#include <rtmidi/RtMidi.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "src/platform/process.hpp"
#include "tests/support/jack/jack_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace lum {
namespace {

namespace fs = std::filesystem;

// Channel 0: the velocity of note 60 in red, controller 1 in green.
constexpr const char* midi_frag =
    "void mainImage(out vec4 c, in vec2 p) {\n"
    "    c = vec4(texelFetch(iChannel0, ivec2(60, 0), 0).r, texelFetch(iChannel0, ivec2(1, 3), 0).r, 0.0, 1.0);\n"
    "}\n";

// The service's MIDI music input on iChannel0.
constexpr const char* midi_shader_ron =
    "#![enable(implicit_some)]\n(\n\tmeta: (\n\t\tid: \"-1\",\n\t\tname: \"midi\",\n\t\tdescription: \"\",\n"
    "\t\ttags: [],\n\t),\n\tpasses: {\n\t\tImage: (\n\t\t\tparams: {},\n"
    "\t\t\tinputs: [(asset: Music(XTrackTure)), None, None, None],\n\t\t),\n\t},\n)\n";

class MidiThroughLumo : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0')
      GTEST_SKIP() << "DISPLAY is unset: run under xvfb-run for window tests";
    ASSERT_EQ(jack.error(), "");
    fs::create_directories(shader);
    test::write_file(shader / "shader.ron", midi_shader_ron);
    test::write_file(shader / "Image.frag", midi_frag);
    setenv("HOME", (dir / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("LUM_LOG", "info,lumatrope::rendering=trace", 1);
    for (const char* client : {"first", "second"}) {
      keyboards.push_back(std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, client));
      keyboards.back()->openVirtualPort("Keyboard");
    }
  }

  platform::Child start(std::vector<std::string> args) {
    args.insert(args.begin(), {std::string(LUM_BINARY_DIR) + "/lumo", "-i", shader.string(), "-s", "16x8"});
    platform::SpawnOptions o;
    o.cwd = dir.path();
    o.out = platform::Stdio::Null;
    o.err_file = log;
    auto child = platform::spawn(args, o);
    if (!child) ADD_FAILURE() << child.error().joined();
    return child ? std::move(*child) : platform::Child();
  }

  // Bounded waits: a hung run fails the test instead of blocking the suite.
  bool wait_for_log(platform::Child& child, const std::string& text) {
    for (int i = 0; i < 1500; ++i) {
      if (test::read_file(log).find(text) != std::string::npos) return true;
      auto st = child.try_wait();
      if (!st || *st) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  platform::ExitStatus finish(platform::Child& child) {
    for (int i = 0; i < 3000; ++i) {
      auto st = child.try_wait();
      if (!st) break;
      if (*st) return **st;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "lumo did not end:\n" << test::read_file(log);
    child.kill(SIGKILL);
    return child.wait().value_or(platform::ExitStatus{});
  }

  test::JackServer jack;
  test::TempDir dir;
  fs::path shader = dir / "midi";
  fs::path log = dir / "lumo.log";
  std::vector<std::unique_ptr<RtMidiOut>> keyboards;
};

TEST_F(MidiThroughLumo, TheSecondKeyboardDrivesTheMidiTexture) {
  const fs::path out = dir / "port.mkv";
  platform::Child lumo = start({"-m", "Keyboard:1", "rec", "--real-time", "-l", "2", "-e", "-o", out.string()});
  ASSERT_TRUE(wait_for_log(lumo, "midi input port: second:Keyboard")) << test::read_file(log);
  std::vector<unsigned char> note{0x90, 60, 100}, cc{0xB0, 1, 127}, other{0x90, 60, 1};
  keyboards[0]->sendMessage(&other);
  keyboards[1]->sendMessage(&note);
  keyboards[1]->sendMessage(&cc);
  const platform::ExitStatus st = finish(lumo);
  const std::string logged = test::read_file(log);
  ASSERT_TRUE(st.success()) << st.describe() << "\n" << logged;
  EXPECT_NE(logged.find("msg: ChanHighLvlMsg { channel: 0, msg: NoteOn { pitch: 60, vel: 100, len: None } }\n"),
            std::string::npos)
      << logged;
  EXPECT_NE(logged.find("msg: ChanHighLvlMsg { channel: 0, msg: ControlChange { cc: 1, val: 1.0 } }\n"),
            std::string::npos);
  EXPECT_EQ(logged.find("vel: 1,"), std::string::npos) << "a message of the first Keyboard arrived";

  // The last frame: velocity 100 x 0.007874016 in red, 1.0 in green.
  platform::SpawnOptions o;
  auto frames = platform::run_capture(
      {"ffmpeg", "-v", "error", "-sseof", "-0.2", "-i", out.string(), "-f", "rawvideo", "-pix_fmt", "rgb24", "-"}, o);
  ASSERT_TRUE(frames && frames->status.success());
  ASSERT_GE(frames->out.size(), 16u * 8 * 3);
  const std::string last = frames->out.substr(frames->out.size() - 16 * 8 * 3);
  EXPECT_EQ(static_cast<unsigned char>(last[0]), 201);
  EXPECT_EQ(static_cast<unsigned char>(last[1]), 255);
}

TEST_F(MidiThroughLumo, AnUnknownPortFailsWithThePortsThereAre) {
  platform::Child lumo = start({"-m", "Keybaord"});
  const platform::ExitStatus st = finish(lumo);
  EXPECT_FALSE(st.success());
  const std::string logged = test::read_file(log);
  EXPECT_NE(logged.find("Error: midi input port 'Keybaord' not found"), std::string::npos) << logged;
  EXPECT_NE(logged.find("Keyboard (first:Keyboard)"), std::string::npos) << logged;
  EXPECT_NE(logged.find("Keyboard (second:Keyboard)"), std::string::npos) << logged;
}

}  // namespace
}  // namespace lum
