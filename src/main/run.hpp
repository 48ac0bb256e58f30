#pragma once
// The render run that the start-up hands over to for the plain live run and for `rec`:
// set-up, the frame loop, the shut-down.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "pacer/clock.hpp"
#include "src/cli/args/args.hpp"
#include "src/main/config/config.hpp"
#include "src/main/config/project.hpp"
#include "src/main/run_scene.hpp"
#include "src/platform/ctrl_c.hpp"
#include "src/platform/display.hpp"
#include "src/util/error.hpp"
#include "src/video/output.hpp"

namespace lum {

struct RunArgs {
  std::optional<std::filesystem::path> audio;  // -a, else the project's
  std::optional<std::filesystem::path> midi;   // -m, else the project's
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

Status run(RunArgs args, const platform::Display& display);
Status run(RunArgs args, const platform::Display& display, RunEnv env);

// Audio and MIDI inputs are not built yet: a run given one says so instead of running
// without it.
Status refuse_unbuilt_inputs(const std::optional<std::filesystem::path>& audio,
                             const std::optional<std::filesystem::path>& midi);

// The first frame of a run started `time` seconds in: time x fps, 0 for negative or
// NaN products, saturating.
std::uint64_t start_frame(std::optional<float> time, std::uint16_t fps);
// Where the run ends by itself: `rec -l` seconds after the start frame; none otherwise
// (an audio file's end will count here once audio inputs exist).
std::optional<std::int32_t> end_frame(const cli::Args& args, std::uint64_t start, std::uint16_t fps);

}  // namespace lum
