/*
 * Exercises the Ctrl-C handler on Linux. Installing it starts a thread named "ctrl-c" that prints
 * "got ctrl-c" and sets a shared stop flag for each SIGINT, SIGTERM or SIGHUP. Dropping the handle
 * ends that thread and puts back the signal actions that were there before. Only one handler may
 * be installed at a time.
 */
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "src/platform/ctrl_c.hpp"
#include "tests/support/temp_dir.hpp"

namespace lum::platform {
namespace {

// Linux lists each thread of the process under /proc/self/task, with its name in "comm". A match
// shows the handler's thread is running.
bool has_thread_named(const std::string& name) {
  for (const auto& t : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(t.path() / "comm");
    std::string s;
    std::getline(comm, s);
    if (s == name) return true;
  }
  return false;
}

void marker_handler(int) {}

TEST(CtrlC, EachSignalPrintsAndSetsTheFlag) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    auto stop = make_stop_flag();
    testing::internal::CaptureStdout();
    {
      auto h = install_ctrl_c_handler(stop);
      ASSERT_TRUE(h) << h.error().joined();
      EXPECT_TRUE(has_thread_named("ctrl-c"));
      raise(sig);
      // wait(false) blocks for as long as the flag still reads false.
      stop->wait(false);  // set only after the text is out
      raise(sig);  // served before the handler is gone
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "got ctrl-c\ngot ctrl-c\n") << sig;
    EXPECT_TRUE(stop->load());
    EXPECT_FALSE(has_thread_named("ctrl-c"));
  }
}

TEST(CtrlC, RestoresPreviousActions) {
  struct sigaction mine {};
  mine.sa_handler = marker_handler;
  sigemptyset(&mine.sa_mask);
  struct sigaction before_int {}, before_hup {};
  // A marker handler is installed first so the test can see it being replaced and then restored.
  // The runner's own SIGINT action is saved so it can be put back at the end.
  sigaction(SIGINT, &mine, &before_int);
  sigaction(SIGHUP, nullptr, &before_hup);
  {
    auto h = install_ctrl_c_handler(make_stop_flag());
    ASSERT_TRUE(h);
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_NE(now.sa_handler, marker_handler);
  }
  struct sigaction after_int {}, after_hup {};
  // Restores the runner's SIGINT action while reading back the one the handler left behind.
  sigaction(SIGINT, &before_int, &after_int);
  sigaction(SIGHUP, nullptr, &after_hup);
  EXPECT_EQ(after_int.sa_handler, marker_handler);
  EXPECT_EQ(after_hup.sa_handler, before_hup.sa_handler);
}

TEST(CtrlC, OneHandlerAtATime) {
  auto first = install_ctrl_c_handler(make_stop_flag());
  ASSERT_TRUE(first);
  auto second = install_ctrl_c_handler(make_stop_flag());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().text(), "Ctrl-C error: a handler is already installed");
  // Destroying the first handle frees the single slot, so the next install succeeds.
  first->reset();
  EXPECT_TRUE(install_ctrl_c_handler(make_stop_flag()));
}

}  // namespace
}  // namespace lum::platform
