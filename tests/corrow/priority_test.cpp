#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "corrow/priority.hpp"
#include "src/util/log.hpp"

namespace lum::corrow {
namespace {

TEST(Priority, RaisesEveryThreadOrWarns) {
  // A thread that exists before the call must be raised too (Linux keeps the
  // niceness per thread).
  std::atomic<pid_t> tid{0};
  std::atomic<bool> done{false};
  std::thread other([&] {
    tid = static_cast<pid_t>(syscall(SYS_gettid));
    tid.notify_all();
    done.wait(false);
  });
  tid.wait(0);

  std::string logged;
  log::set_capture(&logged);
  raise_process_priority();
  log::set_capture(nullptr);

  if (logged == "[INFO ] Now running at ABOVE_NORMAL_PRIORITY_CLASS\n") {
    EXPECT_LE(getpriority(PRIO_PROCESS, 0), -5);
    EXPECT_LE(getpriority(PRIO_PROCESS, static_cast<id_t>(tid.load())), -5);
  } else {
    // Without the right to raise it (not root), a warning with the pid and errno.
    EXPECT_EQ(logged, "[WARN ] Failed to set process priority id: " + std::to_string(getpid()) +
                          ", error: " + std::to_string(EACCES) + "\n");
  }
  done = true;
  done.notify_all();
  other.join();
}

}  // namespace
}  // namespace lum::corrow
