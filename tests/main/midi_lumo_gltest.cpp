// MIDI input through the real lumo: a MIDI file and a port on a private JACK server
// drive the MIDI texture and the expression variables of a shader, read back from
// lossless recordings.
#include <gtest/gtest.h>
#include <rtmidi/RtMidi.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "src/platform/process.hpp"
#include "tests/ruvo/song_files.hpp"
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

// Runs lumo as a child process in a temporary directory with a shader whose iChannel0 is MIDI;
// skips without an X display.
class MidiThroughLumo : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0')
      GTEST_SKIP() << "DISPLAY is unset: run under xvfb-run for window tests";
    fs::create_directories(shader);
    test::write_file(shader / "shader.ron", midi_shader_ron);
    test::write_file(shader / "Image.frag", midi_frag);
    // HOME and XDG_DATA_HOME point into the temporary directory, so files lumo finds through them
    // stay inside the test.
    setenv("HOME", (dir / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    // The tests search the log written at this level for "msg: " lines.
    setenv("LUM_LOG", "info,lumatrope::rendering=trace", 1);
  }

  platform::Child start(std::vector<std::string> args, const fs::path& in = {}) {
    // Every run gets an input (the shader directory unless another path is given) and a 16x8 size;
    // stdout is dropped and stderr goes to the log file.
    args.insert(args.begin(),
                {std::string(LUM_BINARY_DIR) + "/lumo", "-i", in.empty() ? shader.string() : in.string(), "-s", "16x8"});
    platform::SpawnOptions o;
    o.cwd = dir.path();
    o.out = platform::Stdio::Null;
    o.err_file = log;
    auto child = platform::spawn(args, o);
    if (!child) ADD_FAILURE() << child.error().joined();
    // A failed spawn is recorded as a test failure and yields an empty Child.
    return child ? std::move(*child) : platform::Child();
  }

  // Bounded waits: a hung run fails the test instead of blocking the suite.
  bool wait_for_log(platform::Child& child, const std::string& text) {
    // 1500 x 20 ms is about 30 seconds; it stops early once the child has exited or its status
    // can't be read.
    for (int i = 0; i < 1500; ++i) {
      if (test::read_file(log).find(text) != std::string::npos) return true;
      auto st = child.try_wait();
      if (!st || *st) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  platform::ExitStatus finish(platform::Child& child) {
    // Up to about 60 seconds; after that the child is killed with SIGKILL and waited for, so it
    // does not outlive the test.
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

  // The recording's frames as rgb24, top row first.
  static std::string decode(const fs::path& video) {
    // ffmpeg writes every frame to stdout as raw rgb24: three bytes per pixel, rows from top to
    // bottom.
    auto frames = platform::run_capture({"ffmpeg", "-v", "error", "-i", video.string(), "-f", "rawvideo", "-pix_fmt",
                                         "rgb24", "-"});
    EXPECT_TRUE(frames && frames->status.success());
    return frames ? frames->out : std::string();
  }

  test::TempDir dir;
  fs::path shader = dir / "midi";
  fs::path log = dir / "lumo.log";
};

class MidiPortThroughLumo : public MidiThroughLumo {
 protected:
  void SetUp() override {
    MidiThroughLumo::SetUp();
    // When the base skipped, neither the JACK server nor the ports are needed.
    if (IsSkipped()) return;
    // An empty error means the private JACK server is running.
    ASSERT_EQ(jack.error(), "");
    // Two clients each open a virtual port named Keyboard, so the name alone matches two ports.
    for (const char* client : {"first", "second"}) {
      keyboards.push_back(std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, client));
      keyboards.back()->openVirtualPort("Keyboard");
    }
  }

  test::JackServer jack;
  std::vector<std::unique_ptr<RtMidiOut>> keyboards;
};

TEST_F(MidiPortThroughLumo, TheSecondKeyboardDrivesTheMidiTexture) {
  const fs::path out = dir / "port.mkv";
  // Keyboard:1 picks the second port named Keyboard, as the wait below confirms with
  // second:Keyboard.
  platform::Child lumo = start({"-m", "Keyboard:1", "rec", "--real-time", "-l", "2", "-e", "-o", out.string()});
  // The messages are sent only after lumo reports the open port, so they reach it.
  ASSERT_TRUE(wait_for_log(lumo, "midi input port: second:Keyboard")) << test::read_file(log);
  std::vector<unsigned char> note{0x90, 60, 100}, cc{0xB0, 1, 127}, other{0x90, 60, 1};
  // The first keyboard sends velocity 1, which must not appear in the log.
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
  const std::string frames = decode(out);
  // The last 16 x 8 x 3 = 384 bytes are the final frame, and its first pixel is the top-left one.
  ASSERT_GE(frames.size(), 16u * 8 * 3);
  const std::string last = frames.substr(frames.size() - 16 * 8 * 3);
  // 100 x 0.007874016 = 0.7874, times 255 = 200.8, stored as 201; controller 1 at 127 reads 1.0,
  // so green is 255.
  EXPECT_EQ(static_cast<unsigned char>(last[0]), 201);
  EXPECT_EQ(static_cast<unsigned char>(last[1]), 255);
}

TEST_F(MidiPortThroughLumo, AnUnknownPortFailsWithThePortsThereAre) {
  // The name matches no port, and the error must list both Keyboard ports with their client names.
  platform::Child lumo = start({"-m", "Keybaord"});
  const platform::ExitStatus st = finish(lumo);
  EXPECT_FALSE(st.success());
  const std::string logged = test::read_file(log);
  EXPECT_NE(logged.find("Error: midi input port 'Keybaord' not found"), std::string::npos) << logged;
  EXPECT_NE(logged.find("Keyboard (first:Keyboard)"), std::string::npos) << logged;
  EXPECT_NE(logged.find("Keyboard (second:Keyboard)"), std::string::npos) << logged;
}

// Red: the velocity of note 60 on channel 0 while it is held with a known length (its
// gate below 0); green: MidiBeat; blue: MidiBar on the left half, BarTime / 2 on the right.
constexpr const char* clock_frag =
    "float beat = 0.0; //! PARAM\n"
    "float bar = 0.0; //! PARAM\n"
    "float bars = 0.0; //! PARAM\n"
    "void mainImage(out vec4 c, in vec2 p) {\n"
    "    bool held = texelFetch(iChannel0, ivec2(60, 2), 0).r < 0.0;\n"
    "    float vel = held ? texelFetch(iChannel0, ivec2(60, 0), 0).r : 0.0;\n"
    "    c = vec4(vel, beat, p.x < 8.0 ? bar : bars / 2.0, 1.0);\n"
    "}\n";

TEST_F(MidiThroughLumo, AMidiFileDrivesTheTextureAndTheBeatClock) {
  test::write_file(shader / "Image.frag", clock_frag);
  const fs::path project = dir / "project.ron";
  // The project feeds the shader's three PARAMs from MidiBeat, MidiBar and BarTime.
  test::write_file(project, "#![enable(implicit_some, unwrap_newtypes)]\n(\n\tshaders: { \"m\": \"" +
                                shader.string() +
                                "\" },\n\tchains: [ ( id: \"main\", inputs: [], layers: [ ( fx: \"m\", cfg: { "
                                "\"beat\": \"MidiBeat\", \"bar\": \"MidiBar\", \"bars\": \"BarTime\" } ) ] ) ],\n"
                                "\toutput: ( id: \"main\", cubemap: false ),\n)\n");
  // 120 bpm, channel 0: four bars from a note at the start to one at the end; note 60 at
  // velocity 100 in the second beat of the second bar.
  using ruvo::song_files::TrackBuilder;
  TrackBuilder t;
  // A tempo of 500000 us per quarter is 120 bpm; at 8192 ticks a beat a bar is 32768 ticks, so
  // note 60 spans ticks 40960 to 49152.
  t.tempo(0, 500000).note(0, 4096, 72, 50, 0).note(40960, 8192, 60, 100, 0).note(4 * 32768 - 8192, 8192, 74, 50, 0);
  const auto bytes = tenlo::write_midi_data(ruvo::song_files::file_of({t.done()}));
  test::write_file(dir / "song.mid", std::string(bytes.begin(), bytes.end()));

  // From one bar in (-t 2) for one bar at 30 fps.
  const fs::path out = dir / "file.mkv";
  // -t 2 starts two seconds in, 2 x 16384 = 32768 ticks or one bar; -l 2 at -r 30 gives the 60
  // frames checked below.
  platform::Child lumo =
      start({"-m", "song.mid", "-t", "2", "-r", "30", "rec", "-e", "-l", "2", "-o", out.string()}, project);
  const platform::ExitStatus st = finish(lumo);
  const std::string logged = test::read_file(log);
  ASSERT_TRUE(st.success()) << st.describe() << "\n" << logged;
  EXPECT_NE(logged.find("msg: ChanHighLvlMsg { channel: 0, msg: NoteOn { pitch: 60, vel: 100, len: Some(8192) } }\n"),
            std::string::npos)
      << logged;

  const std::string frames = decode(out);
  const std::size_t frame_size = 16 * 8 * 3;
  ASSERT_EQ(frames.size(), 60 * frame_size);
  auto pixel = [&](std::size_t frame, int x) {
    const auto* p = reinterpret_cast<const unsigned char*>(frames.data()) + frame * frame_size + x * 3;
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  // Frame i shows the clock after its update: about 32768 + (i + 1) x 16384 / 30 ticks.
  for (const std::size_t i : {5u, 20u, 40u}) {
    SCOPED_TRACE(i);
    // For i = 20: 32768 + 21 x 546.13 = 44236.8 ticks, inside the note, so red is 201; beat 0.4
    // gives green 102, bar 0.35 gives blue 89, and the right half (1 + 0.35) / 2 x 255 = 172.
    const double tick = 32768 + (i + 1) * 16384.0 / 30.0;
    const bool held = tick > 40960 && tick < 49152;
    const double beat = std::fmod(tick, 8192) / 8192, bar = std::fmod(tick, 32768) / 32768;
    // x = 2 lies in the left half and x = 12 in the right half of the 16 pixel wide frame.
    const auto left = pixel(i, 2), right = pixel(i, 12);
    EXPECT_EQ(left[0], held ? 201 : 0);
    EXPECT_NEAR(left[1], beat * 255, 1.0);
    EXPECT_NEAR(left[2], bar * 255, 1.0);
    EXPECT_NEAR(right[2], (1 + bar) / 2 * 255, 1.0);
  }
}

TEST_F(MidiThroughLumo, TheStartBeatIsTheProjectsShiftUnlessDIsGiven) {
  // The project shifts the clip by two beats; -d replaces that shift, it does not add to it.
  const fs::path project = dir / "project.ron";
  test::write_file(project, "#![enable(implicit_some, unwrap_newtypes)]\n(\n\tshift_midi_beats: 2,\n\tshaders: { \"m\": \"" +
                                shader.string() +
                                "\" },\n\tchains: [ ( id: \"main\", inputs: [], layers: [ ( fx: \"m\", cfg: {} ) ] ) ],\n"
                                "\toutput: ( id: \"main\", cubemap: false ),\n)\n");
  // 120 bpm, channel 1: on beat k a half-beat note of pitch 40 + k.
  using ruvo::song_files::TrackBuilder;
  TrackBuilder t;
  t.tempo(0, 500000);
  // Note k starts at beat k, so the pitch of the first logged note names the start beat.
  for (std::uint8_t k = 0; k < 16; ++k) t.note(8192u * k, 4096, static_cast<std::uint8_t>(40 + k));
  const auto bytes = tenlo::write_midi_data(ruvo::song_files::file_of({t.done()}));
  test::write_file(dir / "song.mid", std::string(bytes.begin(), bytes.end()));

  struct Case {
    std::vector<std::string> options;
    int first_pitch;  // the note at the start position: the earlier ones are applied unlogged
  };
  // By default the project's shift of two beats gives 42. With -t 1 (two beats at 120 bpm) and -d
  // 1 in place of the shift, 2 + 1 = 3 beats, so 43.
  const Case cases[] = {{{}, 42}, {{"-t", "1", "-d", "1"}, 43}};
  for (const auto& c : cases) {
    std::vector<std::string> args{"-m", "song.mid"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"rec", "-e", "-l", "1", "-o", (dir / ("start" + std::to_string(c.first_pitch) + ".mkv")).string()});
    platform::Child lumo = start(args, project);
    const platform::ExitStatus st = finish(lumo);
    const std::string logged = test::read_file(log);
    ASSERT_TRUE(st.success()) << st.describe() << "\n" << logged;
    // Only the first "msg: " line is checked: the note at the start position.
    const std::size_t first = logged.find("msg: ");
    ASSERT_NE(first, std::string::npos) << logged;
    EXPECT_EQ(logged.substr(first, logged.find('\n', first) - first),
              "msg: ChanHighLvlMsg { channel: 1, msg: NoteOn { pitch: " + std::to_string(c.first_pitch) +
                  ", vel: 100, len: Some(4096) } }")
        << c.first_pitch;
  }
}

TEST_F(MidiThroughLumo, AMidiFileIsReportedAndABadOneEndsTheRun) {
  setenv("LUM_LOG", "info", 1);
  // Two tracks: a conductor with the tempo, and a bass line with controllers on channel 1.
  using ruvo::song_files::TrackBuilder;
  TrackBuilder conductor;
  conductor.meta(0, tenlo::MetaKind::TrackName, {'d', 'e', 'm', 'o'}).tempo(0, 500000);
  TrackBuilder bass;
  bass.meta(0, tenlo::MetaKind::TrackName, {'b', 'a', 's', 's'}).msg(0, {0xC1, 33}).msg(0, {0xB1, 7, 90});
  bass.msg(30000, {0xB1, 7, 100}).msg(40000, {0xB1, 74, 64});
  const std::uint8_t triad[] = {60, 64, 67};
  // Eight notes a beat apart cycle through 60, 64 and 67, which gives the logged pitch range (60,
  // 67).
  for (int i = 0; i < 8; ++i) bass.note(8192u * i, 6000, triad[i % 3], 100, 1);
  const auto bytes = tenlo::write_midi_data(ruvo::song_files::file_of({conductor.done(), bass.done()}, 480));
  test::write_file(dir / "song.mid", std::string(bytes.begin(), bytes.end()));

  platform::Child lumo = start({"-m", "song.mid", "rec", "-l", "1", "-o", (dir / "song.mp4").string()});
  const platform::ExitStatus st = finish(lumo);
  std::string logged = test::read_file(log);
  ASSERT_TRUE(st.success()) << st.describe() << "\n" << logged;
  // Controller 7 is sent twice (ticks 0 and 30000) and controller 74 once, all on channel 1, which
  // gives the counts below.
  for (const char* line : {"[INFO ] song name: song\n", "[INFO ] song.pitch_range: (60, 67)\n", "[INFO ] song key: Cmaj\n",
                           "[INFO ] cc 7:Some(Volume), count 2\n[INFO ] cc 74:Some(FilterFreq), count 1\n",
                           "[INFO ] [(15, Piano), (1, Bass)]\n"})
    EXPECT_NE(logged.find(line), std::string::npos) << line << logged;

  // A file that does not parse as MIDI must end the run, with the loader's error and the run's
  // error both in the log.
  test::write_file(dir / "bad.mid", std::string("MThx\0\0\0\6\0\1\0\1\0\x60", 14));
  lumo = start({"-m", "bad.mid", "rec", "-l", "1", "-o", (dir / "bad.mp4").string()});
  const platform::ExitStatus bad = finish(lumo);
  logged = test::read_file(log);
  EXPECT_FALSE(bad.success()) << logged;
  EXPECT_NE(logged.find("[ERROR] midi file loading failed: InvalidSMFFile(\"Invalid header magic\")\n"), std::string::npos)
      << logged;
  EXPECT_NE(logged.find("Error: error loading midi file"), std::string::npos) << logged;
}

}  // namespace
}  // namespace lum
