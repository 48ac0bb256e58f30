#pragma once
// The per-user data folder, the executable's folder, and lookup of a file in the
// ancestors of a folder.
#include <filesystem>
#include <string_view>

#include "src/util/error.hpp"

namespace lum::corrow {

// <roaming app data>/Lumatrope/data/<name>. Creates the data folder (not the entry)
// when nothing exists at its path; stops the program when that fails or there is
// no home folder.
std::filesystem::path persistent_path(std::string_view name);

// The folder of the running executable; stops the program when it cannot be found.
std::filesystem::path exe_dir();

// <folder>/<name> for the nearest of start and its ancestors that holds an entry
// called name. The walk works on the path's text (".." is not resolved, no link is
// followed), ends after a root or the empty path, and reads a relative start from
// the working folder.
Result<std::filesystem::path> find_file_in_ancestors(const std::filesystem::path& start,
                                                     std::string_view name);

}  // namespace lum::corrow
