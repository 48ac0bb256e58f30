#pragma once
// Reading a file that should hold text: only a regular file is read, and only up to a
// bound far above any real one. A link to /dev/zero would otherwise read until memory
// runs out, and a FIFO would block forever.
#include <cstdint>
#include <filesystem>
#include <string>

#include "src/util/error.hpp"
#include "src/util/fd.hpp"

namespace lum {

inline constexpr std::uint64_t max_text_file_size = std::uint64_t{64} << 20;

// Opens the file for reading without waiting on a FIFO. A folder gives the system's
// reason ("Is a directory"); any other file that is not regular gives "<path> is not a
// regular file"; other failures the system's reason.
Result<Fd> open_regular_file(const std::filesystem::path& path);

// The same, for callers that report the system's error number: `code` is errno (EISDIR
// for a folder), 0 for any other file that is not regular; `text` as above.
struct RegularFileRefusal {
  int code = 0;
  std::string text;
};
std::expected<Fd, RegularFileRefusal> open_regular_file_or_errno(const std::filesystem::path& path);

// The whole content of a regular file of at most max_text_file_size bytes; a larger one
// gives "<path> is larger than 64 MiB".
Result<std::string> read_regular_file(const std::filesystem::path& path);

}  // namespace lum
