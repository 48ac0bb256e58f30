#include "src/util/replace_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "src/util/fd.hpp"

namespace lum {
namespace {

Status system_failure(int err) { return fail(std::error_code(err, std::generic_category()).message()); }

}  // namespace

Status replace_file(const std::filesystem::path& path, std::string_view bytes) {
  // A name of our own beside the target, so the rename stays within one file system.
  static std::atomic<unsigned> counter{0};
  std::filesystem::path tmp = path;
  tmp += fmt::format(".{}.{}.tmp", ::getpid(), counter++);
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!fd) return system_failure(errno);
  auto failed = [&](Status why) {
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    return why;
  };
  // The mode of the file itself: a link at the name is replaced, and its target is no
  // concern of ours.
  struct stat old {};
  if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(fd.get(), old.st_mode & 07777) != 0)
    return failed(system_failure(errno));
  if (auto w = write_all(fd.get(), bytes.data(), bytes.size()); !w) return failed(std::move(w));
  if (::close(fd.release()) != 0) return failed(system_failure(errno));
  if (::rename(tmp.c_str(), path.c_str()) != 0) return failed(system_failure(errno));
  return {};
}

}  // namespace lum
