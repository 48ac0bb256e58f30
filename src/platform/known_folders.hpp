#pragma once
// Folders the system knows for the current user and the running program.
#include <filesystem>
#include <optional>

#include "src/util/error.hpp"

namespace lum::platform {

// The user's roaming application-data folder: $XDG_DATA_HOME when it is an absolute
// path, else ~/.local/share ($HOME, else the home folder of the user database).
// Empty when no home folder can be found.
std::optional<std::filesystem::path> roaming_app_data();

// The full path of the running executable (/proc/self/exe).
Result<std::filesystem::path> executable_path();

}  // namespace lum::platform
