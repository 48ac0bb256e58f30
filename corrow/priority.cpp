#include "corrow/priority.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "src/util/log.hpp"

namespace lum::corrow {
namespace {

constexpr std::string_view log_target = "corrow::priority";

// The niceness that stands for the above-normal priority class.
constexpr int above_normal_nice = -5;

// Sets the niceness of one thread (Linux keeps it per thread); 0 or an errno value.
int set_thread_nice(id_t tid) {
  errno = 0;
  const int now = getpriority(PRIO_PROCESS, tid);
  if (now == -1 && errno != 0) return errno;
  if (setpriority(PRIO_PROCESS, tid, std::min(now, above_normal_nice)) != 0) return errno;
  return 0;
}

}  // namespace

void raise_process_priority() {
  // Linux applies a niceness to one thread only: set it for every thread there is now;
  // threads started later inherit it from their creator.
  int err = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    const auto tid = std::strtol(entry.path().filename().c_str(), nullptr, 10);
    if (tid <= 0) continue;
    const int e = set_thread_nice(static_cast<id_t>(tid));
    if (e != 0 && e != ESRCH && err == 0) err = e;  // ESRCH: the thread has just ended
  }
  if (ec) err = set_thread_nice(0);
  if (err == 0) {
    LUM_INFO("Now running at ABOVE_NORMAL_PRIORITY_CLASS");
  } else {
    LUM_WARN("Failed to set process priority id: {}, error: {}", getpid(), err);
  }
}

}  // namespace lum::corrow
