#pragma once
// Running the finalizing ffmpeg and the metadata injector: in the foreground, their
// messages on the console, their standard output shown when they end.
#include <string>
#include <vector>

#include "src/util/error.hpp"

namespace lum::video {

// Runs argv (program first, found on PATH unless it holds a "/") and waits for it. With
// `print` the command is first written as a line of standard output. Standard input and
// error are inherited; standard output is captured and written afterwards (trailing line
// breaks removed, nothing when empty). A start failure or an unsuccessful exit is an error whose context is
// the command in debug form.
Status run_command(bool print, const std::vector<std::string>& argv);

}  // namespace lum::video
