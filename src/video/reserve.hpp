#pragma once
// Output names that are taken the moment they are chosen: the free name is created
// exclusively, so two writers choosing at the same time never get the same file.
#include <filesystem>

#include "src/util/error.hpp"
#include "src/util/fd.hpp"

namespace lum::video {

struct ReservedFile {
  std::filesystem::path path;
  Fd fd;  // the new, empty file, open for writing
};

// The first free numbered name for `wanted` ("<stem> (N).<ext>"), created empty.
Result<ReservedFile> reserve_free_path(const std::filesystem::path& wanted);

}  // namespace lum::video
