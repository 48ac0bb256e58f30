#include "src/platform/ctrl_c.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "src/util/log.hpp"

namespace lum::platform {
namespace {

constexpr std::string_view log_target = "lumatrope::platform::ctrl_c";

constexpr std::array<int, 3> handled_signals{SIGINT, SIGTERM, SIGHUP};
constexpr char signal_byte = 's';
constexpr char quit_byte = 'q';

// The self-pipe's write end, read by the signal handler (the one piece of state a
// handler can reach); -1 while no handler is installed.
std::atomic<int> g_signal_fd{-1};

void on_signal(int) {
  const int saved = errno;
  const int fd = g_signal_fd.load();
  // Non-blocking: with a full pipe plenty of presses are pending already.
  if (fd >= 0) {
    const ssize_t n = ::write(fd, &signal_byte, 1);
    (void)n;
  }
  errno = saved;
}

Error system_error(int err) {
  return Error("Ctrl-C error: Unexpected system error").caused_by(std::strerror(err));
}

void serve(int fd, StopFlag stop) {
  for (;;) {
    char buf[64];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      LUM_ERROR("Critical system error while waiting for Ctrl-C: {}",
                n == 0 ? "end of input" : std::strerror(errno));
      return;
    }
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] == quit_byte) return;
      std::fputs("got ctrl-c\n", stdout);
      std::fflush(stdout);
      stop->store(true);
      stop->notify_all();  // for anyone blocked in wait()
    }
  }
}

}  // namespace

struct CtrlCHandler::OldActions {
  std::array<struct sigaction, handled_signals.size()> actions{};
};

Result<std::unique_ptr<CtrlCHandler>> install_ctrl_c_handler(StopFlag stop) {
  std::unique_ptr<CtrlCHandler> h(new CtrlCHandler());
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(system_error(errno));
  h->read_end_.reset(fds[0]);
  h->write_end_.reset(fds[1]);
  if (::fcntl(fds[1], F_SETFL, O_NONBLOCK) != 0) return std::unexpected(system_error(errno));

  int expected = -1;
  if (!g_signal_fd.compare_exchange_strong(expected, fds[1]))
    return fail("Ctrl-C error: a handler is already installed");

  try {
    h->thread_ = std::thread(serve, fds[0], std::move(stop));
    // Named here, so the name is in place once install returns.
    pthread_setname_np(h->thread_.native_handle(), "ctrl-c");
  } catch (const std::system_error& e) {
    g_signal_fd.store(-1);
    return std::unexpected(system_error(e.code().value()));
  }

  h->old_ = std::make_unique<CtrlCHandler::OldActions>();
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  for (std::size_t i = 0; i < handled_signals.size(); ++i) {
    if (::sigaction(handled_signals[i], &sa, &h->old_->actions[i]) != 0) {
      const int err = errno;
      for (std::size_t k = 0; k < i; ++k) ::sigaction(handled_signals[k], &h->old_->actions[k], nullptr);
      h->old_.reset();  // the destructor must not restore what was never replaced
      return std::unexpected(system_error(err));
    }
  }
  return h;
}

CtrlCHandler::~CtrlCHandler() {
  if (old_) {
    for (std::size_t i = 0; i < handled_signals.size(); ++i)
      ::sigaction(handled_signals[i], &old_->actions[i], nullptr);
  }
  // A handler still running may yet write its byte: the pipe stays open until the end.
  int mine = write_end_.get();
  g_signal_fd.compare_exchange_strong(mine, -1);
  if (thread_.joinable()) {
    // After the signals already in the pipe, so each of them is still served.
    for (;;) {
      if (::write(write_end_.get(), &quit_byte, 1) == 1) break;
      if (errno == EAGAIN) {
        pollfd p{write_end_.get(), POLLOUT, 0};
        ::poll(&p, 1, -1);
      } else if (errno != EINTR) {
        LUM_ERROR("stopping the ctrl-c thread failed: {}", std::strerror(errno));
        thread_.detach();  // it holds its own reference to the stop flag
        return;
      }
    }
    thread_.join();
  }
}

}  // namespace lum::platform
