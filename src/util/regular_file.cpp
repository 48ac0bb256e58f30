/*
 * Opens a path only when it is a regular file, and reads such files whole up to
 * max_text_file_size. open_regular_file_or_errno does the checks, open_regular_file keeps only the
 * text of a refusal, and read_regular_file builds on it.
 */
#include "src/util/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace lum {

std::expected<Fd, RegularFileRefusal> open_regular_file_or_errno(const std::filesystem::path& path) {
  const auto system = [](int code) { return std::unexpected(RegularFileRefusal{code, std::strerror(code)}); };
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return system(errno);
  struct stat st {};
  // fstat checks the file this descriptor refers to, after open has followed any symbolic link.
  if (::fstat(fd.get(), &st) != 0) return system(errno);
  if (S_ISDIR(st.st_mode)) return system(EISDIR);
  if (!S_ISREG(st.st_mode))
    return std::unexpected(RegularFileRefusal{0, fmt::format("{} is not a regular file", path.string())});
  const int flags = ::fcntl(fd.get(), F_GETFL);
  // O_NONBLOCK is cleared again so that reads on the returned descriptor block normally.
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return system(errno);
  return fd;
}

Result<Fd> open_regular_file(const std::filesystem::path& path) {
  auto fd = open_regular_file_or_errno(path);
  if (!fd) return fail(std::move(fd.error().text));
  return std::move(*fd);
}

Result<std::string> read_regular_file(const std::filesystem::path& path) {
  const Fd fd = LUM_TRY(open_regular_file(path));
  const auto too_large = [&] { return failf("{} is larger than {} MiB", path.string(), max_text_file_size >> 20); };
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) > max_text_file_size) return too_large();
  // The bound holds also for a file that grows while it is read.
  std::string bytes;
  char buf[65536];
  for (;;) {
    const std::size_t n = LUM_TRY(read_full(fd.get(), buf, sizeof buf));
    // Checked before appending: a file of exactly 64 MiB is read, one more byte fails. read_full
    // returns fewer than 65536 bytes only at the end of input, which ends the loop.
    if (bytes.size() + n > max_text_file_size) return too_large();
    bytes.append(buf, n);
    if (n < sizeof buf) break;
  }
  return bytes;
}

}  // namespace lum
