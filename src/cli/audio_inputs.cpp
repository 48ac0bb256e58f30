/*
 * Prints the names of the audio devices found as one debug-formatted list, skipping any device
 * whose name cannot be read, then flushes stdout so the list appears at once.
 */
#include <fmt/format.h>

#include "src/cli/commands.hpp"
#include "src/input/audio/live/device.hpp"
#include "src/util/debug_text.hpp"

namespace lum::cli {

Status run_audio_inputs(const AudioInputsArgs&) {
  std::vector<std::string> names;
  for (const auto& device : input::list_audio_devices())
    if (auto name = device.name()) names.push_back(std::move(*name));
  fmt::print("audio devices with default output stream config: {}\n", pretty_debug_list(names));
  std::fflush(stdout);
  return {};
}

}  // namespace lum::cli
