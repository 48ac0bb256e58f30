/*
 * Sets up and runs one session. It places the window, opens an audio file or a live capture, and
 * works out the start and end frames. It then builds the first scene, starts MIDI and picks a
 * frame sink. Off-line recordings use the unpaced loop; everything else uses the paced loop with
 * hot reload. After the loop, shut_down runs, then playback and audio input are released in that
 * order. The public run notes a kept recording file when a run fails unrecorded.
 */
#include "src/main/run.hpp"

#include <cmath>
#include <limits>
#include <variant>
#include <vector>

#include "corrow/folders.hpp"
#include "src/input/audio/file_input.hpp"
#include "src/input/audio/live/live_input.hpp"
#include "src/main/frame_tick.hpp"
#include "src/main/hot_reload.hpp"
#include "src/main/run_midi.hpp"
#include "src/main/run_state.hpp"
#include "src/main/shutdown.hpp"
#include "src/main/window_place.hpp"
#include "src/util/log.hpp"
#include "src/video/ffmpeg.hpp"

namespace lum {
namespace {

constexpr std::string_view log_target = "lumatrope::main::run";

Status run_to_end(RunArgs a, const platform::Display& display, RunEnv env, bool& recorded);

// A failed run has released its recorder, which removed a file no frame reached. A file
// still there holds frames; whether a player opens it decides what the user is told.
Error name_kept_recording(Error failure, const std::filesystem::path& recording) {
  std::error_code ec;
  // An error while checking for the file counts as no file, and the failure is returned unchanged.
  if (!std::filesystem::exists(recording, ec)) return failure;
  if (video::decodes_first_frame(recording))
    return std::move(failure).context(
        fmt::format("the recording {} was kept with the frames made before this failure", recording.string()));
  return std::move(failure).context(fmt::format(
      "the recording {} is unfinished and not playable; it was kept for recovery tools", recording.string()));
}

// Every recording is off-line except a record command with real_time set; a recording without a
// record command is off-line too.
bool offline(const RunState& s) {
  if (!s.recording) return false;
  const auto* rec = s.args.command ? std::get_if<cli::RecordArgs>(&*s.args.command) : nullptr;
  return rec == nullptr || !rec->real_time;
}

}  // namespace

bool names_existing_path(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(p, ec);
}

// The negated test sends NaN, zero and negative times to frame 0, and values from 2^64 up
// saturate. A fraction is truncated, e.g. 2.5 s at 60 fps gives frame 150.
std::uint64_t start_frame(std::optional<float> time, std::uint16_t fps) {
  const float f = time.value_or(0.f) * static_cast<float>(fps);
  if (!(f > 0.f)) return 0;
  if (f >= 18446744073709551616.f) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(f);
}

std::int32_t audio_end_frame(float audio_len_sec, std::uint16_t fps) {
  // Rounding up keeps a partial last frame of audio, e.g. 10.01 s at 60 fps gives 601. NaN gives
  // 0, and out-of-range values saturate to the int32 limits.
  const float f = std::ceil(audio_len_sec * static_cast<float>(fps));
  if (std::isnan(f)) return 0;
  if (f >= 2147483647.f) return std::numeric_limits<std::int32_t>::max();
  if (f <= -2147483648.f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(f);
}

Result<std::int32_t> record_end_frame(std::uint64_t start, std::uint32_t len_sec, std::uint16_t fps) {
  // In 64 bits: len × fps alone can pass 2^32.
  const std::uint64_t frames = std::uint64_t{len_sec} * fps;
  // A length of 0 seconds gives no frames and is refused.
  if (frames == 0) return failf("invalid recording length -l {}: it must be at least one frame", len_sec);
  constexpr std::uint64_t last = std::numeric_limits<std::int32_t>::max();
  // Comparing against last - start keeps the test itself from overflowing. For start 100, up to
  // 2147483547 frames are allowed.
  if (start > last || frames > last - start)
    return failf("invalid recording length -l {}: at {} fps it ends past frame {}, the last the frame counter holds",
                 len_sec, fps, last);
  return static_cast<std::int32_t>(start + frames);
}

Result<FrameSpan> run_frames(const cli::Args& args, std::uint16_t fps, std::optional<float> audio_len_sec) {
  constexpr std::uint64_t last = std::numeric_limits<std::int32_t>::max();
  const std::uint64_t start = start_frame(args.time, fps);
  // The start must fit the int32 frame counter before the cast below.
  if (start > last)
    return failf("invalid start time -t {}: at {} fps it starts past frame {}, the last the frame counter holds",
                 args.time.value_or(0.f), fps, last);
  const auto* rec = args.command ? std::get_if<cli::RecordArgs>(&*args.command) : nullptr;
  FrameSpan span{static_cast<std::int32_t>(start), std::nullopt};
  // A record length wins over the audio length; with neither, the span has no end and the run
  // stops only by its stop flag.
  if (rec != nullptr && rec->len) {
    span.end = LUM_TRY(record_end_frame(start, *rec->len, fps));
  } else if (audio_len_sec) {
    // Uses the same ceil as audio_end_frame but tests before it would saturate, so an over-long
    // file is reported instead of capped.
    if (std::ceil(*audio_len_sec * static_cast<float>(fps)) >= 2147483648.f)
      return failf("the audio file of {} s is too long: at {} fps it ends past frame {}, the last the frame "
                   "counter holds",
                   *audio_len_sec, fps, last);
    span.end = audio_end_frame(*audio_len_sec, fps);
  }
  return span;
}

Result<AudioFile> open_audio_file(const std::filesystem::path& path, std::optional<float> time) {
  AudioFile f;
  f.input = std::make_unique<input::AudioFileInput>(LUM_TRY(input::AudioFileInput::open(path, time)));
  f.len_sec = LUM_TRY(video::audio_file_len_sec(path));
  return f;
}

Status run(RunArgs a, const platform::Display& display) { return run(std::move(a), display, RunEnv{}); }

Status run(RunArgs a, const platform::Display& display, RunEnv env) {
  const auto recording = a.recorder ? std::optional(a.recorder->path()) : std::nullopt;
  bool recorded = false;
  // Everything of the run, the recorder too, is released when this returns.
  auto ran = run_to_end(std::move(a), display, std::move(env), recorded);
  // The note on the kept recording is added only when the run failed while recorded stayed false.
  if (!ran && recording && !recorded) return std::unexpected(name_kept_recording(std::move(ran).error(), *recording));
  return ran;
}

namespace {

Status run_to_end(RunArgs a, const platform::Display& display, RunEnv env, bool& recorded) {
  pacer::SystemClock system_clock;
  // env may supply its own clock and window file; otherwise the system clock and the persistent
  // window.ron path are used.
  pacer::Clock& clock = env.clock != nullptr ? *env.clock : system_clock;
  const std::filesystem::path window_file =
      env.window_file.empty() ? corrow::persistent_path("window.ron") : env.window_file;

  place_window(display, read_window_pos(window_file));
  // An existing path (a folder too) is an audio file; its length ends the run. It is
  // opened before ffprobe measures it, so content that is no audio is reported as such
  // rather than as a failing ffprobe.
  std::unique_ptr<input::AudioInput> audio_input;
  std::optional<float> audio_len;
  // An audio_file already in the arguments takes precedence, and a path is opened as a file only
  // when it exists.
  if (!a.audio_file && a.audio && names_existing_path(*a.audio))
    a.audio_file = LUM_TRY(open_audio_file(*a.audio, a.args.time));
  if (a.audio_file) {
    audio_input = std::move(a.audio_file->input);
    audio_len = a.audio_file->len_sec;
  } else if (a.audio) {
    // Anything else names a capture device; "-" the monitor of the default output.
    const std::string device = a.audio->string();
    audio_input =
        LUM_TRY(input::open_live_audio_input(device == "-" ? std::nullopt : std::optional(device), *a.stop_flag));
  }
  const FrameSpan frames = LUM_TRY(run_frames(a.args, a.fps, audio_len));
  if (a.recorder) a.recorder->stop_on(a.stop_flag);

  RunState s(&display, a.stop_flag);
  s.target_fps = a.fps;
  s.recording = a.recorder.has_value();
  // True for exactly one of recording and invproj: a recording without invproj, or a live run with
  // it.
  s.equirect_default = s.recording != a.args.invproj;
  s.project = std::move(a.project);
  s.config = std::move(a.config);
  s.width = a.width;
  s.height = a.height;
  s.args = std::move(a.args);
  s.fov_deg = a.fov_deg;
  s.scenes = env.scenes != nullptr ? std::move(env.scenes) : make_scene_factory();

  // The audio, MIDI and keyboard textures, all at rest.
  auto textures = input::RunTextures::create();
  if (!textures) panic_with_error(std::move(textures).error().context("creating the run's textures"));
  s.inputs.textures = std::move(*textures);

  const float fps = static_cast<float>(s.target_fps);
  auto& u = s.inputs.uniforms;
  u.frame_rate = fps;
  u.time_delta = 1.f / fps;
  u.time = s.args.time.value_or(0.f);

  // first_build is true only during this first build, letting scene_request tell it apart from
  // later rebuilds.
  s.first_build = true;
  s.scene = LUM_TRY(s.scenes->build(scene_request(s)));
  s.first_build = false;

  LUM_TRY(start_midi_input(s.inputs, a.midi, s.target_fps, s.args.time,
                           s.args.skipbeats.value_or(s.project.shift_midi_beats), *s.stop_flag));

  s.start_time = u.time;
  s.start_frame = frames.start;
  s.set_frame(s.start_frame);
  s.end_frame = frames.end;

  // Names are stored in pairs per channel: index 2n is iChannel<n> and 2n+1 is
  // iChannelResolution<n>, e.g. index 5 is iChannelResolution2.
  for (int n = 0; n < 4; ++n) {
    s.inputs.channel_uniform_names[2 * n] = fmt::format("iChannel{}", n);
    s.inputs.channel_uniform_names[2 * n + 1] = fmt::format("iChannelResolution{}", n);
  }

  // The FFT takes ownership of the audio input only here; if any earlier step fails, the input is
  // released on return instead.
  s.inputs.audio = input::AudioFft(std::move(audio_input), s.target_fps);

  s.sink = a.recorder ? make_recording_sink(std::move(*a.recorder), s.width, s.height) : make_screenshot_sink();

  // The last thread before the loop: an audio file plays along in runs that do not record.
  if (audio_len && !s.recording) s.playback = LUM_TRY(input::AudioPlayback::start(*a.audio, s.args.time));

  if (offline(s)) {
    run_unpaced_loop(s);
  } else {
    // Only paced runs have hot reload. s.reload is cleared before the watcher and channel are
    // freed, so the state holds no pointer into a freed channel.
    auto reload = LUM_TRY(HotReload::start(*s.scenes, s.project, clock));
    s.reload = &reload->channel();
    LUM_TRY(run_paced_loop(s, clock));
    s.reload = nullptr;
    reload.reset();
  }
  // shut_down runs while playback and the audio input are still alive, and it is the step that can
  // set recorded.
  auto done = shut_down(s, window_file, recorded);
  // The sound stops first, then the audio input goes (a live capture ends with it).
  s.playback.reset();
  s.inputs.audio = input::AudioFft();
  return done;
}

}  // namespace

}  // namespace lum
