#pragma once
// The render run that the start-up hands over to for the plain live run and for `rec`:
// set-up, the frame loop, the shut-down.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "pacer/clock.hpp"
#include "src/cli/args/args.hpp"
#include "src/config/config.hpp"
#include "src/config/project.hpp"
#include "src/input/audio/audio_input.hpp"
#include "src/main/run_scene.hpp"
#include "src/platform/ctrl_c.hpp"
#include "src/platform/display.hpp"
#include "src/util/error.hpp"
#include "src/video/output.hpp"

namespace lum {

// An audio file opened and measured for a run. Opening comes first: it refuses at once
// what is no regular audio file (a FIFO, a device, a folder), where ffprobe and a
// recorder's ffmpeg would wait on a FIFO for good.
struct AudioFile {
  std::unique_ptr<input::AudioInput> input;
  float len_sec = 0.f;
};
Result<AudioFile> open_audio_file(const std::filesystem::path& path, std::optional<float> time);

struct RunArgs {
  std::optional<std::filesystem::path> audio;  // -a, else the project's
  std::optional<std::filesystem::path> midi;   // -m, else the project's
  // `audio` as the start-up opened it; the run opens it itself when absent.
  std::optional<AudioFile> audio_file;
  std::uint16_t fps = 30;
  float fov_deg = 60.f;
  cli::Args args;
  Config config;
  Project project;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<video::FfmpegOutput> recorder;  // `rec` only
  platform::StopFlag stop_flag;
};

// What a run uses besides its arguments; tests give their own.
struct RunEnv {
  std::unique_ptr<SceneFactory> scenes;
  pacer::Clock* clock = nullptr;    // the system clock when absent
  std::filesystem::path window_file;  // window.ron in the per-user folder when empty
};

// A run that fails after its recording started names what became of the file: kept
// with its frames and playable, or unfinished (no player opens it) and kept for recovery
// tools. Once the recording was complete, a failure of the work after it (finalizing,
// injecting) says so itself.
Status run(RunArgs args, const platform::Display& display);
Status run(RunArgs args, const platform::Display& display, RunEnv env);

// The first frame of a run started `time` seconds in: time x fps, 0 for negative or
// NaN products, saturating.
// The audio value names an audio file when a status query on it succeeds (a folder
// counts); anything else names a capture device.
bool names_existing_path(const std::filesystem::path& p);

std::uint64_t start_frame(std::optional<float> time, std::uint16_t fps);
// The end frame of `rec -l`: start + len × fps. Refused when that adds no frame or passes
// the frame counter's range (i32).
Result<std::int32_t> record_end_frame(std::uint64_t start, std::uint32_t len_sec, std::uint16_t fps);
// The first frame and where the run ends by itself. Refused before anything starts when
// either passes the frame counter (i32): -t × fps, `rec -l` (record_end_frame) or the
// audio file's end. The counter would start at the low 32 bits of the start and could
// run for weeks before it met the end.
struct FrameSpan {
  std::int32_t start = 0;
  std::optional<std::int32_t> end;
};
Result<FrameSpan> run_frames(const cli::Args& args, std::uint16_t fps, std::optional<float> audio_len_sec);
// ceil(length x fps) in 32-bit float, saturated to i32 (NaN gives 0).
std::int32_t audio_end_frame(float audio_len_sec, std::uint16_t fps);

}  // namespace lum
