#pragma once
// Files a text reader must refuse at once instead of reading them: a link to /dev/zero
// (endless), a FIFO (blocks until a writer comes) and a sparse file past the size bound.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "src/util/regular_file.hpp"

namespace lum::test {

enum class Unreadable { DevZeroLink, Fifo, Oversized };
inline constexpr Unreadable unreadable_kinds[] = {Unreadable::DevZeroLink, Unreadable::Fifo, Unreadable::Oversized};

inline std::string_view name_of(Unreadable kind) {
  switch (kind) {
    case Unreadable::DevZeroLink: return "link to /dev/zero";
    case Unreadable::Fifo: return "FIFO";
    case Unreadable::Oversized: return "file past the bound";
  }
  return "";
}

// Puts one at `path` (its folder must exist; anything there is replaced).
inline void plant_unreadable(Unreadable kind, const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  switch (kind) {
    case Unreadable::DevZeroLink: std::filesystem::create_symlink("/dev/zero", path); break;
    case Unreadable::Fifo: ::mkfifo(path.c_str(), 0644); break;
    case Unreadable::Oversized: {
      { std::ofstream(path.string()); }
      std::filesystem::resize_file(path, max_text_file_size + 1);  // sparse: no disk used
      break;
    }
  }
}

// The reason the readers give for it.
inline std::string unreadable_error(Unreadable kind, const std::filesystem::path& path) {
  if (kind == Unreadable::Oversized) return fmt::format("{} is larger than 64 MiB", path.string());
  return fmt::format("{} is not a regular file", path.string());
}

}  // namespace lum::test
