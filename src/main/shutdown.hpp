#pragma once
// The run's orderly end after the loop: the recording completed (and finalized or
// injected when `rec` asked for it), the window position saved, "terminating".
#include <filesystem>

#include "src/main/run_state.hpp"
#include "src/util/error.hpp"

namespace lum {

// `window_file`: where window.ron goes. A failure to write it is a warning only: the
// run itself went well. `recorded` is set once a recording is complete, before the work
// after it (finalizing, injecting), whose failures name that step and the kept file.
Status shut_down(RunState& state, const std::filesystem::path& window_file, bool& recorded);

}  // namespace lum
