#pragma once
// Writing a whole file so that its old content survives any failure: the bytes go to a
// temporary name beside it, which then takes the file's place in one rename.
#include <filesystem>
#include <string_view>

#include "src/util/error.hpp"

namespace lum {

// Creates or replaces the file with `bytes`. A replaced file keeps its permission bits;
// a symbolic link at the name is replaced by the file, its target left untouched.
// On failure the old file is untouched, no temporary file is left, and the error is the
// system's reason ("No space left on device").
Status replace_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace lum
