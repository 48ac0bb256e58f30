#include "src/video/reserve.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "src/util/paths.hpp"

namespace lum::video {

bool has_file_name(const std::filesystem::path& p) {
  const auto name = p.filename();
  return !name.empty() && name != "." && name != "..";
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  namespace fs = std::filesystem;
  std::error_code ea, eb;
  const auto ca = fs::weakly_canonical(fs::absolute(a), ea);
  const auto cb = fs::weakly_canonical(fs::absolute(b), eb);
  if (ea || eb) return fs::absolute(a).lexically_normal() == fs::absolute(b).lexically_normal();
  return ca == cb;
}

Result<ReservedFile> reserve_free_path(const std::filesystem::path& wanted) {
  // The same numbering as free_file_path, but a name counts as free only when it can
  // be created exclusively: checking first and creating later would let two savers
  // pick one name. A dangling link counts as taken (it would write elsewhere).
  std::filesystem::path candidate = wanted;
  for (unsigned long n = 1;; ++n) {
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) return ReservedFile{std::move(candidate), Fd(fd)};
    if (errno != EEXIST)
      return std::unexpected(Error(std::strerror(errno)).context(fmt::format("create {}", candidate.string())));
    candidate = append_to_file_stem(wanted, fmt::format(" ({})", n));
  }
}

}  // namespace lum::video
