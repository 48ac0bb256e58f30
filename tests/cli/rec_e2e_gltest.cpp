// Recording and screenshots end to end: the built lumo in a window on the X display
// (Xvfb in CI), checked with the real ffprobe and ffmpeg. Sizes stay tiny: software GL.
// CTest runs the pixel-checked ones again on OpenGL 4.3 contexts (tests/CMakeLists.txt).
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "src/input/audio/file_input.hpp"
#include "src/platform/process.hpp"
#include "tests/support/audio_reference.hpp"
#include "tests/support/pulse_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace lum::test {
namespace {

namespace fs = std::filesystem;
using platform::ExitStatus;

constexpr const char* shader_ron =
    "#![enable(implicit_some)]\n(\n\tmeta: (\n\t\tid: \"-1\",\n\t\tname: \"e2e\",\n\t\tdescription: \"\",\n"
    "\t\ttags: [],\n\t),\n\tpasses: {\n\t\tImage: (\n\t\t\tparams: {},\n\t\t\tinputs: [None, None, None, None],\n"
    "\t\t),\n\t},\n)\n";

// Red over the top half, blue below: shows which way up a frame was written.
constexpr const char* halves_frag =
    "void mainImage(out vec4 c, in vec2 p) {\n"
    "    c = p.y >= 0.5 * iResolution.y ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 0.0, 1.0, 1.0);\n"
    "}\n";

// The frame number in red (low byte) and green (high byte), exactly representable.
constexpr const char* counter_frag =
    "void mainImage(out vec4 c, in vec2 p) {\n"
    "    c = vec4(float(iFrame % 256) / 255.0, float(iFrame / 256) / 255.0, 0.0, 1.0);\n"
    "}\n";

constexpr const char* clock_frag =
    "void mainImage(out vec4 c, in vec2 p) {\n"
    "    c = vec4(iTime * 10.0 / 255.0, float(iFrame) / 255.0, 0.0, 1.0);\n"
    "}\n";

// White on the service's full-quality path (green on the cheap one), with one NaN pixel
// at (5, 3).
constexpr const char* nan_pixel_frag =
    "void mainImage(out vec4 c, in vec2 p) {\n"
    "#if HW_PERFORMANCE==0\n"
    "    c = vec4(0.0, 1.0, 0.0, 1.0);\n"
    "#else\n"
    "    c = vec4(1.0);\n"
    "#endif\n"
    "    if (ivec2(p) == ivec2(5, 3)) c = vec4(uintBitsToFloat(0x7fc00000u));\n"
    "}\n";

fs::path write_shader(const fs::path& dir, const char* frag) {
  write_file(dir / "shader.ron", shader_ron);
  write_file(dir / "Image.frag", frag);
  return dir;
}

std::string capture(const std::vector<std::string>& argv, const fs::path& cwd) {
  platform::SpawnOptions o;
  o.cwd = cwd;
  auto r = platform::run_capture(argv, o);
  EXPECT_TRUE(r && r->status.success()) << argv[0] << " " << argv.back() << ": "
                                         << (r ? r->err : r.error().joined());
  return r ? r->out : std::string();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) out.push_back(l);
  return out;
}

// ffprobe's value of one entry of the first stream of a kind ("v" or "a").
std::string probe_stream(const fs::path& file, const std::string& kind, const std::string& entry) {
  auto out = capture({"ffprobe", "-v", "error", "-select_streams", kind + ":0", "-show_entries", "stream=" + entry,
                      "-of", "default=noprint_wrappers=1:nokey=1", file.string()},
                     file.parent_path());
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

int count_frames(const fs::path& file) {
  const auto out = capture({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                            "stream=nb_read_frames", "-of", "default=noprint_wrappers=1:nokey=1", file.string()},
                           file.parent_path());
  return out.empty() ? -1 : std::stoi(out);
}

// Decoded frames as rgb24, top row first.
struct Frames {
  int width = 0, height = 0;
  std::string rgb;
  std::size_t count() const { return rgb.size() / (std::size_t(width) * height * 3); }
  std::array<int, 3> at(std::size_t frame, int x, int y) const {
    const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) +
                    ((frame * height + y) * width + x) * 3;
    return {p[0], p[1], p[2]};
  }
};

Frames decode(const fs::path& file, int w, int h) {
  return {w, h,
          capture({"ffmpeg", "-v", "error", "-i", file.string(), "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                  file.parent_path())};
}

bool near(std::array<int, 3> got, std::array<int, 3> want, int tolerance) {
  for (int k = 0; k < 3; ++k)
    if (std::abs(got[k] - want[k]) > tolerance) return false;
  return true;
}

std::string str(std::array<int, 3> c) { return fmt::format("({}, {}, {})", c[0], c[1], c[2]); }

// lumo in its own folder with its own home, on the test's X display.
class RecordEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (the test script runs ctest under xvfb-run)";
    const auto home = dir_ / "home";
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    setenv("LUM_LOG", "info", 1);
    work_ = dir_ / "work";
    fs::create_directories(work_);
  }

  // In `cwd` when given, else the work folder; lumo.log stays in the work folder.
  platform::Child start(std::vector<std::string> args, const std::optional<fs::path>& cwd = std::nullopt) {
    args.insert(args.begin(), std::string(LUM_BINARY_DIR) + "/lumo");
    platform::SpawnOptions o;
    o.cwd = cwd.value_or(work_);
    o.out = platform::Stdio::Pipe;
    o.err_file = work_ / "lumo.log";
    auto child = platform::spawn(args, o);
    if (!child) ADD_FAILURE() << child.error().joined();
    return child ? std::move(*child) : platform::Child();
  }

  // Runs lumo to its end (a hung run fails the test after `limit` instead of blocking
  // the suite).
  ExitStatus run(std::vector<std::string> args, std::chrono::seconds limit = std::chrono::minutes(2)) {
    platform::Child child = start(std::move(args));
    return finish(child, limit);
  }

  ExitStatus finish(platform::Child& child, std::chrono::seconds limit = std::chrono::minutes(2)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      auto st = child.try_wait();
      if (!st) break;
      if (*st) return **st;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "lumo did not end; its log:\n" << log();
    child.kill(SIGKILL);
    return child.wait().value_or(ExitStatus{});
  }

  std::string log() const { return read_file(work_ / "lumo.log"); }

  // A shell script found as "ffmpeg" before the real one for the rest of the test.
  void stand_in_ffmpeg(const std::string& script) {
    const auto bin = dir_ / "bin";
    write_file(bin / "ffmpeg", "#!/bin/sh\n" + script);
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  }

  // A run that failed with rec.mp4 kept unfinished, giving `cause` rather than an empty log.
  void expect_unfinished_recording(const ExitStatus& st, const std::string& cause) const {
    EXPECT_EQ(st.code, 1) << st.describe() << "\n" << log();
    EXPECT_NE(log().find("Error: the recording rec.mp4 is unfinished and not playable; it was kept for recovery tools"),
              std::string::npos)
        << log();
    EXPECT_NE(log().find(cause), std::string::npos) << log();
    EXPECT_EQ(log().find("see ffmpeg.log"), std::string::npos) << log();
    EXPECT_EQ(log().find("was kept with the frames"), std::string::npos) << log();
  }

  // Waits until lumo's log holds `text` (or lumo ended).
  bool wait_for_log(platform::Child& child, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
      if (log().find(text) != std::string::npos) return true;
      auto st = child.try_wait();
      if (!st || *st) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  TempDir dir_;
  fs::path work_;
};

// The default recording: H.264 in yuv420p, every frame of the length, a key frame every
// half second, the picture the right way up; a second run picks the next free name.
TEST_F(RecordEndToEnd, RecordsH264RightSideUpUnderFreeNames) {
  const auto shader = write_shader(dir_ / "halves", halves_frag);
  const ExitStatus st = run({"-i", shader.string(), "-s", "64x48", "rec", "-l", "1"});
  ASSERT_TRUE(st.success()) << st.describe() << "\n" << log();
  const auto rec = work_ / "rec.mp4";
  ASSERT_TRUE(fs::exists(rec)) << log();
  EXPECT_EQ(count_frames(rec), 30);
  EXPECT_EQ(probe_stream(rec, "v", "codec_name"), "h264");
  EXPECT_EQ(probe_stream(rec, "v", "pix_fmt"), "yuv420p");
  EXPECT_EQ(probe_stream(rec, "v", "width"), "64");
  EXPECT_EQ(probe_stream(rec, "v", "height"), "48");
  EXPECT_EQ(probe_stream(rec, "a", "codec_name"), "");

  // Key frames: frame numbers of the frames ffprobe marks as key.
  const auto flags = lines_of(capture({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                       "frame=key_frame", "-of", "csv=p=0", rec.string()},
                                      work_));
  std::set<std::size_t> keys;
  for (std::size_t i = 0; i < flags.size(); ++i)
    if (flags[i].starts_with("1")) keys.insert(i);
  EXPECT_EQ(keys, (std::set<std::size_t>{0, 15}));

  const Frames frames = decode(rec, 64, 48);
  ASSERT_EQ(frames.count(), 30u);
  for (std::size_t f : {std::size_t{0}, std::size_t{29}}) {
    EXPECT_TRUE(near(frames.at(f, 32, 2), {255, 0, 0}, 24)) << "top of frame " << f << ": " << str(frames.at(f, 32, 2));
    EXPECT_TRUE(near(frames.at(f, 32, 45), {0, 0, 255}, 24))
        << "bottom of frame " << f << ": " << str(frames.at(f, 32, 45));
  }

  const ExitStatus again = run({"-i", shader.string(), "-s", "64x48", "rec", "-l", "1"});
  ASSERT_TRUE(again.success()) << again.describe() << "\n" << log();
  EXPECT_EQ(count_frames(work_ / "rec (1).mp4"), 30);
  EXPECT_EQ(count_frames(rec), 30);  // untouched
}

// Lossless recordings keep every frame exactly: frame i shows i, for runs shorter and
// longer than the read-back delay of 50 frames.
TEST_F(RecordEndToEnd, LosslessRecordingHasEveryFrameInOrder) {
  const auto shader = write_shader(dir_ / "counter", counter_frag);
  struct Case {
    std::string fps, len;
    int frames;
    bool real_time = false;  // the paced loop instead of the off-line one
  };
  for (const Case& c : {Case{"30", "1", 30}, Case{"60", "2", 120}, Case{"30", "2", 60, true}}) {
    SCOPED_TRACE(::testing::Message() << c.frames << (c.real_time ? " in real time" : ""));
    const auto out = work_ / ("count" + c.fps + "_" + c.len + ".mkv");
    std::vector<std::string> args = {"-i", shader.string(), "-s", "16x8", "-r", c.fps, "rec", "-l", c.len, "-e",
                                     "-o", out.string()};
    if (c.real_time) args.push_back("--real-time");
    const ExitStatus st = run(args);
    ASSERT_TRUE(st.success()) << st.describe() << "\n" << log();
    EXPECT_EQ(probe_stream(out, "v", "codec_name"), "ffv1");
    const Frames frames = decode(out, 16, 8);
    ASSERT_EQ(frames.count(), std::size_t(c.frames));
    for (int i = 0; i < c.frames; ++i)
      for (auto [x, y] : {std::pair{0, 0}, std::pair{15, 7}})
        ASSERT_EQ(str(frames.at(i, x, y)), str({i % 256, i / 256, 0})) << "frame " << i << " at " << x << "," << y;
  }
}

// With -t 1.5 the recording starts at frame 45 and iTime 1.5, and the time follows the
// frame: iTime x 10 in red, the frame number in green.
TEST_F(RecordEndToEnd, TheClockStartsAtTheOffset) {
  const auto shader = write_shader(dir_ / "clock", clock_frag);
  const auto out = work_ / "clock.mkv";
  const ExitStatus st =
      run({"-i", shader.string(), "-s", "16x8", "-t", "1.5", "rec", "-l", "1", "-e", "-o", out.string()});
  ASSERT_TRUE(st.success()) << st.describe() << "\n" << log();
  const Frames frames = decode(out, 16, 8);
  ASSERT_EQ(frames.count(), 30u);
  EXPECT_EQ(str(frames.at(0, 3, 3)), str({15, 45, 0}));
  EXPECT_EQ(str(frames.at(29, 3, 3)), str({25, 74, 0}));  // 24.67 rounded
}

// A lossless recording at the output size shows what the service shows: the full-quality
// path of the shader, and a NaN pixel alone, its neighbours keeping their own colour.
TEST_F(RecordEndToEnd, RecordingKeepsEachPixelOfTheShader) {
  const auto shader = write_shader(dir_ / "nan", nan_pixel_frag);
  const auto out = work_ / "nan.mkv";
  const ExitStatus st = run({"-i", shader.string(), "-s", "16x8", "rec", "-l", "1", "-e", "-o", out.string()});
  ASSERT_TRUE(st.success()) << st.describe() << "\n" << log();
  const Frames frames = decode(out, 16, 8);
  ASSERT_GE(frames.count(), 1u);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      if (!(x == 5 && y == 8 - 1 - 3)) {  // rows are top first, fragment rows bottom first
        EXPECT_EQ(str(frames.at(0, x, y)), str({255, 255, 255})) << "at " << x << "," << y;
      }
}

// -e with a WAV: FFV1 video and FLAC audio in a Matroska file.
TEST_F(RecordEndToEnd, LosslessWithAudioIsFfv1AndFlacInMkv) {
  const auto shader = write_shader(dir_ / "halves", halves_frag);
  capture({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=4", "-ar", "48000", "song.wav"},
          work_);
  const ExitStatus st =
      run({"-i", shader.string(), "-s", "64x48", "-a", "song.wav", "-t", "2.5", "rec", "-l", "1", "-e"});
  ASSERT_TRUE(st.success()) << st.describe() << "\n" << log();
  const auto out = work_ / "rec.mkv";
  ASSERT_TRUE(fs::exists(out)) << log();
  EXPECT_EQ(probe_stream(out, "v", "codec_name"), "ffv1");
  EXPECT_EQ(probe_stream(out, "a", "codec_name"), "flac");
  EXPECT_EQ(count_frames(out), 30);
}

// Each recorded frame shows the audio texture and `Peak` of its own frame: column x holds
// spectrum byte x in red and waveform byte x in green, blue is a parameter set to Peak.
// They must match what a double-precision DFT and a peak follower give for that frame's
// window of the file's own decoded samples.
constexpr const char* audio_texture_frag =
    "float level = 0.0; //! PARAM\n"
    "void mainImage(out vec4 c, in vec2 p) {\n"
    "    int x = int(p.x);\n"
    "    c = vec4(texelFetch(iChannel0, ivec2(x, 0), 0).r, texelFetch(iChannel0, ivec2(x, 1), 0).r, level, 1.0);\n"
    "}\n";

constexpr const char* peak_project =
    "#![enable(implicit_some, unwrap_newtypes)]\n(\n\tres: \"512x4\",\n\tshift_midi_beats: 0,\n\tfps: 30,\n"
    "\tfov: 60,\n\taudio_input: \"song.mp3\",\n\tmidi_input: None,\n\tshaders: { \"spectrum\": \"spectrum\" },\n"
    "\tinputs: [],\n\tchains: [ ( id: \"main\", inputs: [], layers: [ ( fx: \"spectrum\", cfg: { \"level\": \"Peak\" } ) ] ) ],\n"
    "\toutput: ( id: \"main\", cubemap: false ),\n)\n";

TEST_F(RecordEndToEnd, AudioTextureAndPeakFollowTheFileFrameByFrame) {
  const auto shader = work_ / "spectrum";
  write_file(shader / "shader.ron", std::string(shader_ron).replace(
                                        std::string(shader_ron).find("inputs: [None"), 13,
                                        "inputs: [Input(asset: Misc(Mic), sampler: Default), None"));
  write_file(shader / "Image.frag", audio_texture_frag);
  write_file(work_ / "project.ron", peak_project);
  // A rising tone over a steady high one: every frame's window differs.
  capture({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
           "aevalsrc=0.4*sin(2*PI*(200+300*t)*t)+0.2*sin(2*PI*5000*t):s=44100:d=4", "-c:a", "libmp3lame", "song.mp3"},
          work_);
  const ExitStatus st = run({"-i", "project.ron", "-t", "0.5", "rec", "-l", "3", "-e", "-o", "audio.mkv"});
  ASSERT_TRUE(st.success()) << st.describe() << "\n" << log();
  const Frames frames = decode(work_ / "audio.mkv", 512, 4);
  ASSERT_EQ(frames.count(), 90u);

  auto decoder = input::AudioFileDecoder::open(work_ / "song.mp3");
  ASSERT_TRUE(decoder) << decoder.error().joined();
  const std::size_t channels = decoder->channels();
  decoder->skip(input::start_offset_frames(decoder->sample_rate(), 0.5f));
  ReferenceAnalyser ref;
  input::PeakFollower peak(decoder->sample_rate());
  double fraction = 0.0;
  std::vector<std::int16_t> raw;
  std::vector<float> fresh;
  for (std::size_t f = 0; f < frames.count(); ++f) {
    const std::uint64_t n = input::frames_due(decoder->sample_rate(), 30, fraction);
    raw.resize(n * channels);
    fresh.resize(decoder->read(raw));
    for (std::size_t i = 0; i < fresh.size(); ++i) {
      fresh[i] = input::mono_of_frame(std::span(raw).subspan(i * channels, channels));
      peak.feed(fresh[i]);
    }
    const auto want = ref.frame(fresh);
    std::vector<std::uint8_t> got(1024);
    for (int x = 0; x < 512; ++x) {
      const auto px = frames.at(f, x, 1);
      got[x] = static_cast<std::uint8_t>(px[0]);
      got[512 + x] = static_cast<std::uint8_t>(px[1]);
    }
    const auto diff = max_byte_diff(got, want);
    ASSERT_LE(diff.max, 1) << "frame " << f << " byte " << diff.at << ": " << int{got[diff.at]} << " vs "
                           << int{want[diff.at]};
    ASSERT_NEAR(frames.at(f, 0, 1)[2], peak.level() * 255.f, 1.f) << "Peak in frame " << f;
  }
}

// "-a -" captures what plays on the default output: a tone on a PulseAudio null sink
// lights its spectrum bin once the capture delivers (about a second after the start).
// With two sinks described alike, the default one is captured, not the first listed.
TEST_F(RecordEndToEnd, LiveCaptureOfTheDefaultOutputFillsTheSpectrum) {
  const auto shader = work_ / "spectrum";
  write_file(shader / "shader.ron", std::string(shader_ron).replace(
                                        std::string(shader_ron).find("inputs: [None"), 13,
                                        "inputs: [Input(asset: Misc(Mic), sampler: Default), None"));
  write_file(shader / "Image.frag", audio_texture_frag);
  struct Case {
    std::string description, monitor, out;
    bool twin = false;
  };
  const Case cases[] = {{"", "Monitor of Null Output", "live.mkv"}, {"Twin", "Monitor of Twin (2)", "twin.mkv", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.monitor);
    PulseServer pulse(true, c.description);
    ASSERT_EQ(pulse.error(), "");
    pulse.use_in_this_process();
    if (c.twin) {
      // The tone plays on the default sink, the second one.
      ASSERT_TRUE(platform::run_capture({"pactl", "load-module", "module-null-sink", "sink_name=twin",
                                         "sink_properties=device.description=" + c.description}));
      ASSERT_TRUE(platform::run_capture({"pactl", "set-default-sink", "twin"}));
    }
    constexpr int bin = 93;
    const pid_t tone = pulse.play_tone(bin * 44100.0 / 2048, 10);
    const ExitStatus st =
        run({"-i", "spectrum", "-s", "512x4", "-a", "-", "rec", "-e", "-r", "-l", "3", "-o", c.out});
    PulseServer::stop_child(tone);
    ASSERT_TRUE(st.success()) << st.describe() << "\n" << log();
    EXPECT_NE(log().find("Capturing audio from: " + c.monitor + "\n"), std::string::npos) << log();
    const Frames frames = decode(work_ / c.out, 512, 4);
    ASSERT_EQ(frames.count(), 90u);
    const std::size_t last = frames.count() - 1;
    EXPECT_GE(frames.at(last, bin, 1)[0], 200) << log();
    EXPECT_LE(frames.at(last, 400, 1)[0], 50);
  }
}

// A PulseAudio server that stopped answering (SIGSTOP) holds no run: capture from it
// fails with an error, and an audio file plays along without sound, each in seconds.
TEST_F(RecordEndToEnd, AFrozenSoundServerHoldsNoRun) {
  const auto shader = write_shader(dir_ / "halves", halves_frag);
  // Longer than the wait on the server: the run does not end it.
  write_tone_wav(work_ / "song.wav", 440, 3);
  const std::string silent = "[WARN ] audio driver pulseaudio: the PulseAudio server did not answer within 2 s\n";
  const std::tuple<std::string, int, std::string> cases[] = {
      {"-", 1, "Error: no default audio device"},
      {"Monitor of Null Output", 1, "Error: audio device not found"},
      {"song.wav", 0, "audio playback stopped: default_output_device"},
  };
  for (const auto& [audio, code, logged] : cases) {
    // A server of its own for each: a frozen one accepts only a few connections.
    PulseServer pulse;
    ASSERT_EQ(pulse.error(), "");
    pulse.use_in_this_process();
    pulse.freeze();
    const ExitStatus st = run({"-i", shader.string(), "-s", "64x48", "-a", audio}, std::chrono::seconds(15));
    EXPECT_EQ(st.code, code) << audio << ": " << st.describe() << "\n" << log();
    EXPECT_NE(log().find(silent), std::string::npos) << log();
    EXPECT_NE(log().find(logged), std::string::npos) << log();
  }
}

// A stop signal ends a run waiting on a frozen sound server in about two seconds: while
// it is being asked (a recording that got no frame leaves no file), and once it froze
// under a playing sound.
TEST_F(RecordEndToEnd, AStopSignalEndsAWaitOnAFrozenSoundServer) {
  setenv("LUM_LOG", "info,lumatrope::platform::audio_driver=debug", 1);
  const auto shader = write_shader(dir_ / "halves", halves_frag);
  write_tone_wav(work_ / "song.wav", 440, 10);
  struct Case {
    std::vector<std::string> args;
    int signal;
    bool frozen_while_playing = false;
  };
  const Case cases[] = {
      {{"-a", "-", "rec", "-o", "stopped.mp4"}, SIGINT},
      {{"-a", "song.wav"}, SIGTERM},
      {{"-a", "song.wav"}, SIGHUP, true},
  };
  const auto playing = [] {
    auto r = platform::run_capture({"pactl", "list", "short", "sink-inputs"});
    return r && r->status.success() && !r->out.empty();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    PulseServer pulse;
    ASSERT_EQ(pulse.error(), "");
    pulse.use_in_this_process();
    std::vector<std::string> argv = {"-i", shader.string(), "-s", "64x48"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    if (!c.frozen_while_playing) pulse.freeze();
    platform::Child child = start(argv);
    if (c.frozen_while_playing) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!playing() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ASSERT_TRUE(playing()) << log();
      pulse.freeze();
    } else {
      ASSERT_TRUE(wait_for_log(child, "asking the PulseAudio server")) << log();
    }
    ASSERT_EQ(::kill(child.pid(), c.signal), 0);
    // Two seconds on an idle machine; the margin is for a loaded test machine, a hang
    // still fails.
    const ExitStatus st = finish(child, std::chrono::seconds(5));
    EXPECT_TRUE(st.success()) << st.describe() << "\n" << log();
    EXPECT_EQ(log().find("did not answer"), std::string::npos) << log();
  }
  EXPECT_FALSE(fs::exists(work_ / "stopped.mp4"));
}

// Ctrl-C ends an open-ended recording in order: the file is complete and plays.
TEST_F(RecordEndToEnd, InterruptedRecordingIsPlayable) {
  const auto shader = write_shader(dir_ / "halves", halves_frag);
  platform::Child child = start({"-i", shader.string(), "-s", "64x48", "rec"});
  ASSERT_TRUE(wait_for_log(child, "render timestamp (sec): 2")) << log();
  ASSERT_EQ(::kill(child.pid(), SIGINT), 0);
  const ExitStatus st = finish(child);
  EXPECT_TRUE(st.success()) << st.describe() << "\n" << log();
  EXPECT_NE(log().find("terminating"), std::string::npos) << log();
  const auto rec = work_ / "rec.mp4";
  const int frames = count_frames(rec);
  EXPECT_GE(frames, 60);
  platform::SpawnOptions o;
  o.cwd = work_;
  const auto check = platform::run_capture({"ffmpeg", "-v", "error", "-i", rec.string(), "-f", "null", "-"}, o);
  ASSERT_TRUE(check);
  EXPECT_TRUE(check->status.success());
  EXPECT_EQ(check->err, "");
}

// An ffmpeg that dies during the recording ends the run with an error that points at
// its log, instead of hanging or stopping on a frame-count mismatch.
TEST_F(RecordEndToEnd, DeadEncoderEndsTheRunWithItsLog) {
  const auto shader = write_shader(dir_ / "halves", halves_frag);
  stand_in_ffmpeg("if [ \"$1\" = -version ]; then exec /usr/bin/ffmpeg -version; fi\n"
                  "echo 'encoder gave up' >&2\n"
                  "head -c 100000 > /dev/null\n"
                  "exit 1\n");
  const ExitStatus st = run({"-i", shader.string(), "-s", "64x48", "rec", "-l", "3"});
  EXPECT_EQ(st.code, 1) << st.describe() << "\n" << log();
  EXPECT_NE(log().find("ffmpeg.log"), std::string::npos) << log();
  EXPECT_EQ(log().find("rendered frames"), std::string::npos) << log();
  EXPECT_NE(read_file(work_ / "ffmpeg.log").find("encoder gave up"), std::string::npos);
  EXPECT_FALSE(fs::exists(work_ / "rec.mp4")) << "nothing reached the file";
}

// A run that fails once ffmpeg has started leaves no empty recording behind; one that
// fails after frames reached the file keeps it, plays up to the failure, and says so.
TEST_F(RecordEndToEnd, FailedRecordingIsRemovedUnlessItHoldsFrames) {
  const auto broken = write_shader(dir_ / "broken", "void mainImage(out vec4 c, in vec2 p) { c = nope; }\n");
  ExitStatus st = run({"-i", broken.string(), "-s", "64x48", "rec", "-l", "1"});
  EXPECT_EQ(st.code, 1) << st.describe() << "\n" << log();
  EXPECT_TRUE(fs::exists(work_ / "ffmpeg.log")) << "ffmpeg had started";
  EXPECT_FALSE(fs::exists(work_ / "rec.mp4")) << log();
  EXPECT_EQ(log().find("was kept"), std::string::npos) << log();

  // ffmpeg takes ten frames of 64x48 and completes its file; the next write fails.
  const auto shader = write_shader(dir_ / "halves", halves_frag);
  stand_in_ffmpeg("if [ \"$1\" = -version ]; then exec /usr/bin/ffmpeg -version; fi\n"
                  "head -c 92160 | /usr/bin/ffmpeg \"$@\"\n");
  st = run({"-i", shader.string(), "-s", "64x48", "rec", "-l", "3"});
  EXPECT_EQ(st.code, 1) << st.describe() << "\n" << log();
  EXPECT_NE(log().find("Error: the recording rec.mp4 was kept with the frames made before this failure"),
            std::string::npos)
      << log();
  EXPECT_EQ(count_frames(work_ / "rec.mp4"), 10);
}

// The ffmpeg children of a process.
std::vector<pid_t> ffmpeg_children_of(pid_t parent) {
  std::vector<pid_t> pids;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string stat = read_file(entry.path() / "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos || stat.find("(ffmpeg)") == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent) pids.push_back(std::stoi(entry.path().filename().string()));
  }
  return pids;
}

// An ffmpeg killed mid-run leaves an MP4 without its index: the error says it is
// unfinished and kept, and gives how ffmpeg ended (its log is empty).
TEST_F(RecordEndToEnd, KilledEncoderLeavesAnUnfinishedFileAndSaysSo) {
  const auto shader = write_shader(dir_ / "halves", halves_frag);
  platform::Child child = start({"-i", shader.string(), "-s", "64x48", "rec"});
  ASSERT_TRUE(wait_for_log(child, "render timestamp (sec): 2")) << log();
  const auto encoders = ffmpeg_children_of(child.pid());
  ASSERT_EQ(encoders.size(), 1u) << log();
  ASSERT_EQ(::kill(encoders[0], SIGKILL), 0);
  expect_unfinished_recording(finish(child), "killed by signal 9");
  EXPECT_TRUE(fs::exists(work_ / "rec.mp4"));
}

// A tmpfs of a few hundred KiB as the working folder, so the recording and ffmpeg.log
// fill it; unmounted by path when done.
class SmallDisk {
 public:
  explicit SmallDisk(fs::path at) : at_(std::move(at)) {
    fs::create_directories(at_);
    auto r = platform::run_capture({"mount", "-t", "tmpfs", "-o", "size=384k", "tmpfs", at_.string()});
    mounted_ = r && r->status.success();
  }
  ~SmallDisk() {
    if (mounted_) (void)platform::run_capture({"umount", at_.string()});
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path at_;
  bool mounted_ = false;
};

// Noise that x264 cannot shrink, new every frame.
constexpr const char* noise_frag =
    "void mainImage(out vec4 c, in vec2 p) {\n"
    "    uint h = uint(p.x) * 73856093u ^ uint(p.y) * 19349663u ^ uint(iFrame) * 83492791u;\n"
    "    h = (h ^ (h >> 13)) * 1274126177u;\n"
    "    c = vec4(float(h & 255u), float((h >> 8) & 255u), float((h >> 16) & 255u), 255.0) / 255.0;\n"
    "}\n";

// A disk that fills up mid-run: the MP4 has no index, ffmpeg.log is empty (it could not
// be written either), so the error says the file is unfinished and gives the disk as
// the cause instead of pointing at the empty log.
TEST_F(RecordEndToEnd, FullDiskLeavesAnUnfinishedFileAndNamesTheCause) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const auto shader = write_shader(dir_ / "noise", noise_frag);
  const SmallDisk disk(dir_ / "small");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  platform::Child child = start({"-i", shader.string(), "-s", "128x96", "rec", "-l", "60"}, dir_ / "small");
  expect_unfinished_recording(finish(child), "No space left on device");
  EXPECT_EQ(fs::file_size(dir_ / "small/ffmpeg.log"), 0u);
  EXPECT_TRUE(fs::exists(dir_ / "small/rec.mp4"));
}

// Finalizing that fails after a complete recording says that finalizing failed and that
// the full recording is kept, not that frames were lost.
TEST_F(RecordEndToEnd, FailedFinalizingNamesTheStepAndKeepsTheFullRecording) {
  const auto shader = write_shader(dir_ / "halves", halves_frag);
  capture({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=4", "-ar", "48000", "song.wav"},
          work_);
  // The recorder's ffmpeg is the real one; the finalizing one (it muxes with -shortest) fails.
  stand_in_ffmpeg("for a in \"$@\"; do if [ \"$a\" = -shortest ]; then echo 'muxer gave up' >&2; exit 1; fi; done\n"
                  "exec /usr/bin/ffmpeg \"$@\"\n");
  const ExitStatus st = run({"-i", shader.string(), "-s", "64x48", "-a", "song.wav", "rec", "-l", "1", "-f"});
  EXPECT_EQ(st.code, 1) << st.describe() << "\n" << log();
  EXPECT_NE(log().find("Error: finalizing failed; the full recording rec.mp4 is kept\n"), std::string::npos) << log();
  EXPECT_NE(log().find("finalizing rec.mp4 with song.wav into rec_final.mp4 failed"), std::string::npos) << log();
  EXPECT_NE(log().find("exit status 1"), std::string::npos) << log();
  EXPECT_EQ(log().find("was kept with the frames"), std::string::npos) << log();
  EXPECT_EQ(count_frames(work_ / "rec.mp4"), 30);
}

// Links planted at ffmpeg.log and window.ron are replaced; what they point at stays.
TEST_F(RecordEndToEnd, LinksAtTheLogAndWindowFilesAreNotWrittenThrough) {
  const auto shader = write_shader(dir_ / "halves", halves_frag);
  const auto data = dir_ / "home/.local/share/Lumatrope/data";
  fs::create_directories(data);
  write_file(dir_ / "precious.txt", "keep me");
  fs::create_symlink(dir_ / "precious.txt", work_ / "ffmpeg.log");
  fs::create_symlink(dir_ / "precious.txt", data / "window.ron");
  const ExitStatus st = run({"-i", shader.string(), "-s", "64x48", "rec", "-l", "1"});
  ASSERT_TRUE(st.success()) << st.describe() << "\n" << log();
  EXPECT_EQ(read_file(dir_ / "precious.txt"), "keep me");
  EXPECT_FALSE(fs::is_symlink(work_ / "ffmpeg.log"));
  EXPECT_FALSE(fs::is_symlink(data / "window.ron"));
  EXPECT_NE(read_file(data / "window.ron").find("x: "), std::string::npos);
}

// F12 in a live run writes screenshot.jpg, the next one "screenshot (1).jpg", the
// picture the right way up at the window's size.
TEST_F(RecordEndToEnd, F12WritesScreenshotsUnderFreeNames) {
  const auto shader = write_shader(dir_ / "halves", halves_frag);
  platform::Child child = start({"-i", shader.string(), "-s", "64x48"});
  ASSERT_TRUE(wait_for_log(child, "render timestamp (sec): 1")) << log();
  const auto window = lines_of(capture({"xdotool", "search", "--pid", std::to_string(child.pid())}, work_));
  ASSERT_FALSE(window.empty());
  // Keys sent to the window itself: other tests on the same X server may hold the focus.
  const auto key = [&](const char* name) { capture({"xdotool", "key", "--window", window.front(), name}, work_); };

  auto press_and_wait = [&](const fs::path& file) {
    key("F12");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!fs::exists(file) || fs::file_size(file) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  };
  EXPECT_TRUE(press_and_wait(work_ / "screenshot.jpg")) << log();
  EXPECT_TRUE(press_and_wait(work_ / "screenshot (1).jpg")) << log();
  key("Escape");
  const ExitStatus st = finish(child);
  EXPECT_TRUE(st.success()) << st.describe() << "\n" << log();

  const Frames shot = decode(work_ / "screenshot.jpg", 64, 48);
  ASSERT_EQ(shot.count(), 1u);  // also: the file is 64x48
  EXPECT_TRUE(near(shot.at(0, 32, 2), {255, 0, 0}, 24)) << str(shot.at(0, 32, 2));
  EXPECT_TRUE(near(shot.at(0, 32, 45), {0, 0, 255}, 24)) << str(shot.at(0, 32, 45));
  EXPECT_EQ(probe_stream(work_ / "screenshot (1).jpg", "v", "width"), "64");
}

// The mean absolute difference of two frames' bytes.
double frame_difference(const Frames& a, std::size_t i, const Frames& b, std::size_t j) {
  const std::size_t n = std::size_t(a.width) * a.height * 3;
  double sum = 0;
  for (std::size_t k = 0; k < n; ++k)
    sum += std::abs(int(static_cast<unsigned char>(a.rgb[i * n + k])) -
                    int(static_cast<unsigned char>(b.rgb[j * n + k])));
  return sum / double(n);
}

// project.ron in the work folder: a one-second clip.mp4 (10 fps) as the whole picture.
void write_video_project(const fs::path& dir, const fs::path& work) {
  capture({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=64x36:rate=10:duration=1", "-pix_fmt",
           "yuv420p", "-c:v", "libx264", "clip.mp4"},
          work);
  write_file(dir / "show/shader.ron",
             "#![enable(implicit_some)]\n(meta: (id: \"-1\", name: \"show\", description: \"\", tags: []), passes: {"
             "Image: (inputs: [Input(asset: Misc(Keyboard), sampler: Default), None, None, None])})\n");
  write_file(dir / "show/Image.frag",
             "//! INPUT 0\nvoid mainImage(out vec4 c, in vec2 p) { c = texture(iChannel0, p / iResolution.xy); }\n");
  write_file(work / "project.ron",
             "#![enable(implicit_some)]\n(res: \"64x36\", fps: 10, inputs: [(id: \"clip\", src: Vid((path: "
             "\"clip.mp4\")))], chains: [(id: \"out\", inputs: [(id: \"clip\")], layers: [(fx: \"" +
                 (dir / "show").string() + "\")])], output: (id: \"out\"))\n");
}

// A project showing a video file, recorded off-line from -t 0.5: recorded frame n is the
// clip's frame 5 + n, the clip looping after its last frame, the picture upright.
TEST_F(RecordEndToEnd, VideoFileInputIsRecordedFrameByFrameFromTheOffset) {
  write_video_project(dir_.path(), work_);
  const ExitStatus st = run({"-i", "project.ron", "-t", "0.5", "rec", "-l", "2", "-e", "-o", "out.mkv"});
  ASSERT_TRUE(st.success()) << st.describe() << "\n" << log();

  const Frames clip = decode(work_ / "clip.mp4", 64, 36);
  const Frames rec = decode(work_ / "out.mkv", 64, 36);
  ASSERT_EQ(clip.count(), 10u);
  ASSERT_EQ(rec.count(), 20u) << log();
  // At this size some neighbouring clip frames look alike: the wanted frame must be as
  // close as any other, and close in itself.
  for (std::size_t n = 0; n < rec.count(); ++n) {
    std::vector<double> diffs;
    for (std::size_t k = 0; k < clip.count(); ++k) diffs.push_back(frame_difference(rec, n, clip, k));
    const double want = diffs[(5 + n) % 10];
    EXPECT_LE(want, *std::min_element(diffs.begin(), diffs.end()) + 0.01) << "recorded frame " << n;
    EXPECT_LT(want, 1.0) << "recorded frame " << n;
  }
  EXPECT_NE(log().find("terminating input: clip.mp4"), std::string::npos) << log();
}

// Ctrl-C ends a run whose video file is still far from its first frame (ffmpeg decodes
// every loop of the clip up to a million seconds in), instead of leaving it stuck
// waiting for that frame.
TEST_F(RecordEndToEnd, CtrlCEndsARunWaitingForItsVideoFile) {
  write_video_project(dir_.path(), work_);
  platform::Child child = start({"-i", "project.ron", "-t", "1000000"});
  ASSERT_TRUE(wait_for_log(child, "render timestamp (sec): 1000000")) << log();
  ASSERT_EQ(::kill(child.pid(), SIGINT), 0);
  const ExitStatus st = finish(child);
  EXPECT_TRUE(st.success()) << st.describe() << "\n" << log();
  EXPECT_NE(log().find("[INFO ] terminating\n"), std::string::npos) << log();
  EXPECT_NE(log().find("terminating input: clip.mp4"), std::string::npos) << log();
  EXPECT_EQ(log().find("has ended"), std::string::npos) << log();
}

}  // namespace
}  // namespace lum::test
