#pragma once
// Output names: checks on a wanted name, and names that are taken the moment they are
// chosen (created exclusively), so two writers choosing at once never get one file.
#include <filesystem>

#include "src/util/error.hpp"
#include "src/util/fd.hpp"

namespace lum::video {

struct ReservedFile {
  std::filesystem::path path;
  Fd fd;  // the new, empty file, open for writing
};

// True when the path ends in a file name from which a derived name can be made.
bool has_file_name(const std::filesystem::path& p);

// True when both name the same file (compared as canonical paths; either may not exist
// yet).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// The first free numbered name for `wanted` ("<stem> (N).<ext>"), created empty.
Result<ReservedFile> reserve_free_path(const std::filesystem::path& wanted);

}  // namespace lum::video
