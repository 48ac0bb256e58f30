#pragma once
// Ctrl-C: SIGINT, SIGTERM and SIGHUP do not end the process; each one prints
// "got ctrl-c" on stdout and sets the shared stop flag, from a thread named "ctrl-c".
#include <atomic>
#include <memory>
#include <thread>

#include "src/util/error.hpp"
#include "src/util/fd.hpp"

namespace lum::platform {

// Set once to stop the run; never reset.
using StopFlag = std::shared_ptr<std::atomic<bool>>;
inline StopFlag make_stop_flag() { return std::make_shared<std::atomic<bool>>(false); }

// The installed handler. Dropping it restores the previous signal actions, lets the
// thread serve the signals already received, and joins it.
class CtrlCHandler {
 public:
  CtrlCHandler(const CtrlCHandler&) = delete;
  CtrlCHandler& operator=(const CtrlCHandler&) = delete;
  ~CtrlCHandler();

 private:
  friend Result<std::unique_ptr<CtrlCHandler>> install_ctrl_c_handler(StopFlag);
  CtrlCHandler() = default;
  Fd read_end_, write_end_;
  struct OldActions;
  std::unique_ptr<OldActions> old_;
  std::thread thread_;
};

// Installs the handler; one at a time per process ("Ctrl-C error: ..." otherwise).
Result<std::unique_ptr<CtrlCHandler>> install_ctrl_c_handler(StopFlag stop);

}  // namespace lum::platform
