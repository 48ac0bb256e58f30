/*
 * Finds the user's data folder from the environment or, failing that, the user database, and the
 * running program's path from /proc.
 */
#include "src/platform/known_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace lum::platform {
namespace {

std::optional<std::filesystem::path> home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home);
  // sysconf may return -1 when it has no fixed limit, so 16384 bytes are used then; if the buffer
  // is too small getpwuid_r fails and the result is nullopt.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return std::filesystem::path(found->pw_dir);
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> roaming_app_data() {
  // The base directory rules ignore a relative value.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
    return std::filesystem::path(xdg);
  auto home = home_folder();
  if (!home) return std::nullopt;
  return *home / ".local" / "share";
}

Result<std::filesystem::path> executable_path() {
  std::error_code ec;
  // /proc/self/exe is a link whose target is the running executable's path.
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return failf("executable path: {}", ec.message());
  return p;
}

}  // namespace lum::platform
