// The run's frame arithmetic: where a run starts and ends, the checks of `rec`, and the
// per-frame parameter evaluation.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "src/main/render_frame.hpp"
#include "src/main/run.hpp"
#include "src/main/run_state.hpp"
#include "src/main/startup.hpp"
#include "tests/main/run_test_scene.hpp"

namespace lum {
namespace {

TEST(RunFrames, StartFrame) {
  struct Case {
    std::optional<float> time;
    std::uint16_t fps;
    std::uint64_t start;
  };
  const Case cases[] = {
      {std::nullopt, 30, 0}, {4.f, 30, 120}, {1.5f, 30, 45},  {2.f, 30, 60},
      {-1.f, 30, 0},         {std::nanf(""), 30, 0},            {1e30f, 60, std::numeric_limits<std::uint64_t>::max()},
  };
  for (const Case& c : cases) EXPECT_EQ(start_frame(c.time, c.fps), c.start) << c.time.value_or(-99.f);
}

// The shader time is derived from the frame counter, so it is the f32 nearest to the
// exact time however far the run has gone, after a -t offset and after steps.
TEST(RunFrames, FrameTime) {
  struct Case {
    std::uint16_t fps;
    std::array<float, 4> at;  // frames 0, 30, 300, 18000
  };
  for (const Case& c : {Case{24, {0.f, 1.25f, 12.5f, 750.f}}, Case{30, {0.f, 1.f, 10.f, 600.f}},
                        Case{60, {0.f, 0.5f, 5.f, 300.f}}}) {
    const std::int32_t frames[] = {0, 30, 300, 18000};
    for (std::size_t k = 0; k < 4; ++k)
      EXPECT_EQ(frame_time(0.0, 0, frames[k], c.fps), c.at[k]) << c.fps << " fps, frame " << frames[k];
  }
  struct Offset {
    const char* name;
    float t;  // -t
    std::int32_t frame;
    float want;
  };
  const Offset offsets[] = {
      {"-t 1.5, frame 300", 1.5f, 300, 10.f},
      {"-t 1.5, its first frame", 1.5f, 45, 1.5f},
      {"-t 0.01 starts between frames and keeps its offset", 0.01f, 30, 1.01f},
      {"-t 0.01 stepped back before the start", 0.01f, -1, 0.01f - 1.f / 30.f},
      {"-t 1.5 at frame 18000", 1.5f, 18000, 600.f},
  };
  for (const Offset& o : offsets) {
    SCOPED_TRACE(o.name);
    const auto start = static_cast<std::int32_t>(start_frame(o.t, 30));
    EXPECT_FLOAT_EQ(frame_time(o.t, start, o.frame, 30), o.want);
  }
  EXPECT_EQ(frame_time(1.5, 45, 18000, 30), 600.f);  // exact, not only close
}

TEST(RunFrames, AudioEndFrame) {
  EXPECT_EQ(audio_end_frame(10.5f, 30), 315);
  EXPECT_EQ(audio_end_frame(2.01f, 30), 61);  // rounded up
  EXPECT_EQ(audio_end_frame(std::nanf(""), 30), 0);
  EXPECT_EQ(audio_end_frame(1e30f, 30), std::numeric_limits<std::int32_t>::max());
}

TEST(RunFrames, RecordingLengthMustGiveFramesTheCounterHolds) {
  struct Case {
    std::uint64_t start;
    std::uint32_t len;
    std::uint16_t fps;
    std::string want;  // the end frame, or the error
  };
  const std::string zero = "invalid recording length -l 0: it must be at least one frame";
  const auto past = [](std::uint32_t len, int fps) {
    return fmt::format("invalid recording length -l {}: at {} fps it ends past frame 2147483647, the last the "
                       "frame counter holds", len, fps);
  };
  const Case cases[] = {
      {60, 10, 30, "360"},
      {0, 71582788, 30, "2147483640"},
      {7, 71582788, 30, "2147483647"},
      {0, 0, 30, zero},
      {0, 4294967295, 30, past(4294967295, 30)},  // 1 frame in 32-bit arithmetic
      {0, 143165577, 30, past(143165577, 30)},    // 14 frames in 32-bit arithmetic
      {8, 71582788, 30, past(71582788, 30)},
      {std::numeric_limits<std::uint64_t>::max(), 1, 30, past(1, 30)},
  };
  for (const Case& c : cases) {
    const auto r = record_end_frame(c.start, c.len, c.fps);
    EXPECT_EQ(r ? std::to_string(*r) : r.error().joined(), c.want) << c.start << " + " << c.len;
  }
}

// A run whose start or end passes the frame counter is refused before anything starts:
// its counter would begin at the wrapped low 32 bits of the start (-t 1e9 with an audio
// file that sets the end ran for weeks).
TEST(RunFrames, StartAndEndMustFitTheFrameCounter) {
  struct Case {
    const char* name;
    std::optional<float> time;
    std::optional<std::uint32_t> len;  // rec -l
    std::optional<float> audio_len;
    std::uint16_t fps;
    std::string want;  // "start..end", or the error
  };
  const std::string late_start =
      "invalid start time -t 1000000000: at 30 fps it starts past frame 2147483647, the last the frame counter holds";
  const Case cases[] = {
      {"live run from -t 4", 4.f, std::nullopt, std::nullopt, 30, "120.."},
      {"audio end", 4.f, std::nullopt, 10.5f, 30, "120..315"},
      {"-l wins over the audio end", 2.f, 10, 10.5f, 30, "60..360"},
      {"-l 1 wins over a longer audio end", std::nullopt, 1, 10.5f, 30, "0..30"},
      {"the audio end rounded up", std::nullopt, std::nullopt, 2.01f, 30, "0..61"},
      {"no -l and no audio: ends only by a stop", std::nullopt, std::nullopt, std::nullopt, 30, "0.."},
      {"the last f32 start below 2^31", 71582784.f, std::nullopt, std::nullopt, 30, "2147483520.."},
      {"-t 1e9 with an audio end", 1e9f, std::nullopt, 10.f, 30, late_start},
      {"-t 1e9 recording", 1e9f, std::nullopt, std::nullopt, 30, late_start},
      {"-t 1e9 with -l", 1e9f, 1, std::nullopt, 30, late_start},
      {"-t far past u64", 1e30f, std::nullopt, std::nullopt, 30,
       "invalid start time -t 1e+30: at 30 fps it starts past frame 2147483647, the last the frame counter holds"},
      {"audio ending at the last f32 frame below 2^31", std::nullopt, std::nullopt, 71582784.f, 30, "0..2147483520"},
      {"audio ending past the counter", std::nullopt, std::nullopt, 1e8f, 30,
       "the audio file of 100000000 s is too long: at 30 fps it ends past frame 2147483647, the last the frame counter "
       "holds"},
      {"-l past the counter", 8.f / 30.f, 71582788, std::nullopt, 30,
       "invalid recording length -l 71582788: at 30 fps it ends past frame 2147483647, the last the frame counter "
       "holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cli::Args args;
    args.time = c.time;
    if (c.len) {
      cli::RecordArgs rec;
      rec.len = c.len;
      args.command = rec;
    }
    const auto r = run_frames(args, c.fps, c.audio_len);
    const std::string got =
        r ? fmt::format("{}..{}", r->start, r->end ? std::to_string(*r->end) : "") : r.error().joined();
    EXPECT_EQ(got, c.want);
  }
}

// The audio value names a file when a status query on it succeeds, before any thought
// of a device: even "-" (the default device) is a file when one of that name exists.
TEST(RunFrames, AnAudioValueNamesAFileWhenSomethingIsThere) {
  test::TempDir dir;
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  std::filesystem::create_directory("folder");
  std::filesystem::create_symlink("nowhere", "dangling");
  EXPECT_FALSE(names_existing_path("-"));
  test::write_file(dir / "-", "RIFF");
  struct Case {
    const char* value;
    bool file;
  };
  for (const Case c : {Case{"-", true}, Case{"folder", true}, Case{"Speakers", false}, Case{"dangling", false}})
    EXPECT_EQ(names_existing_path(c.value), c.file) << c.value;
  std::filesystem::current_path(old);
}

TEST(RecordChecks, InTheirOrder) {
  struct Case {
    const char* name;
    bool ac, finalize, ambix, audio;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {"--ac without -f", true, false, false, true, "arg --ac is used but audio is not being encoded (-f is not passed)"},
      {"-x does not count as -f for --ac", true, false, true, true,
       "arg --ac is used but audio is not being encoded (-f is not passed)"},
      {"-f without audio", false, true, false, false, "missing audio file: -a <path>"},
      {"-x without audio", false, false, true, false, "missing audio file: -a <path>"},
      {"-x -f --ac without audio", true, true, true, false, "missing audio file: -a <path>"},
      {"-f with audio", true, true, false, true, nullptr},
      {"plain", false, false, false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cli::RecordArgs rec;
    if (c.ac) rec.ac = cli::AudioCodec::Aac;
    rec.finalize = c.finalize;
    rec.ambix = c.ambix;
    const auto audio = c.audio ? std::optional<std::filesystem::path>("song.wav") : std::nullopt;
    const auto st = check_record_args(rec, audio);
    if (c.error == nullptr) {
      EXPECT_TRUE(st) << st.error().joined();
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().joined(), c.error);
    }
  }
  cli::RecordArgs x;
  x.ambix = true;
  ASSERT_TRUE(check_record_args(x, "song.wav"));
  EXPECT_TRUE(x.finalize);
  EXPECT_TRUE(x.inject);
}

rendering::ParamBinding binding(const char* text, std::vector<rendering::ParamVar> vars, std::uint8_t param) {
  auto fn = rendering::compile_param_expr(text, vars);
  EXPECT_TRUE(fn) << fn.error().joined();
  return {std::move(*fn), rendering::ParamSlot{0, 0, 0, param}};
}

TEST(ParamEvaluation, EachParameterOnceWhenOneOfItsVariablesChanged) {
  using rendering::ParamVar;
  using rendering::SceneVarKind;
  const auto cc = ParamVar::controller(3, 7);
  const auto peak = ParamVar::scene(SceneVarKind::Peak);
  test::ColourScene scene("params");
  // param 0 reads the controller and Peak, param 1 only the controller, param 2 a note.
  scene.param_deps()[cc].push_back(binding("Ch3Cc7 + Peak", {cc, peak}, 0));
  scene.param_deps()[peak].push_back(binding("Ch3Cc7 + Peak", {cc, peak}, 0));
  scene.param_deps()[cc].push_back(binding("Ch3Cc7 * 2", {cc}, 1));
  const auto note = ParamVar::velocity(0, 64);
  scene.param_deps()[note].push_back(binding("Ch0Vel64", {note}, 2));

  auto in = rendering::zero_param_inputs();
  std::array<ruvo::MidiChannelState, 16> midi{};
  midi[3].cc[7] = 0.5f;
  in.midi = midi;
  in.peak = 0.25f;

  // A frame with the control change twice and the scalars.
  scene.changed_vars() = {cc, cc, peak};
  evaluate_params(scene, in);
  EXPECT_EQ(scene.param_writes, 2);
  EXPECT_EQ(scene.params_[0], 0.75f);
  EXPECT_EQ(scene.params_[1], 1.f);
  EXPECT_TRUE(scene.changed_vars().empty());

  // A frame with only the scalars: the parameter that reads only MIDI stays.
  midi[3].cc[7] = 1.f;
  scene.changed_vars() = {peak};
  evaluate_params(scene, in);
  EXPECT_EQ(scene.param_writes, 3);
  EXPECT_EQ(scene.params_[0], 1.25f);
  EXPECT_EQ(scene.params_[1], 1.f);
}

}  // namespace
}  // namespace lum
