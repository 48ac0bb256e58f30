#pragma once
// The render road: rec, fin and the plain run, from the tool checks to the hand-over to the run.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "src/cli/args/args.hpp"
#include "src/config/config.hpp"
#include "src/config/project.hpp"
#include "src/main/resolution.hpp"
#include "src/util/error.hpp"

namespace lum {

Status start_run(cli::Args args);

// What the config, the input and the resolution decide for a run.
struct RunSetup {
  Config config;
  Project project;
  Resolution resolution;
  std::optional<std::filesystem::path> audio;  // -a, else the project's
  std::optional<std::filesystem::path> midi;   // -m, else the project's
  std::uint16_t fps = 30;                      // -r, else the project's
  float fov = 60.f;                            // -f, else the project's
};

// Loads the config, resolves -i into a project (a project file, or a single shader
// as a one-chain project) and fixes the resolution, in this order.
Result<RunSetup> prepare_run(const cli::Args& args);
// The same with the config looked up from the given folders.
Result<RunSetup> prepare_run(const cli::Args& args, const ConfigLookup& lookup);

// The checks of `rec` in their order: --ac needs -f; -x turns on -f and -j; -f needs an
// audio file.
Status check_record_args(cli::RecordArgs& rec, const std::optional<std::filesystem::path>& audio);

}  // namespace lum
