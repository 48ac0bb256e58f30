#include "tests/support/jack/jack_server.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include <fmt/format.h>

namespace lum::test {

JackServer::JackServer() {
  turn_.reset(::open("/tmp/lumatrope-test-jackd.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  // A test that hangs holding the lock is ended by its own timeout, which frees it.
  if (turn_) {
    while (::flock(turn_.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  static std::atomic<int> count{0};
  name_ = fmt::format("lumtest{}_{}", ::getpid(), count++);
  use_in_this_process();
  platform::SpawnOptions o;
  o.out = platform::Stdio::Null;
  o.err_file = dir_ / "jackd.log";
  // -r: no realtime scheduling, which a test machine may refuse.
  auto jackd = platform::spawn({"jackd", "-r", "-n", name_, "-d", "dummy"}, o);
  if (!jackd) {
    error_ = jackd.error().joined();
    return;
  }
  jackd_.emplace(std::move(*jackd));
  // Bounded: jack_wait gives up after 10 s.
  platform::SpawnOptions w;
  w.out = platform::Stdio::Null;
  w.err = platform::Stdio::Null;
  auto waited = platform::spawn({"jack_wait", "-s", name_, "-w", "-t", "10"}, w);
  const auto status = waited ? waited->wait() : Result<platform::ExitStatus>(std::unexpected(waited.error()));
  if (!status || !status->success())
    error_ = "jackd did not start: " + read_file(dir_ / "jackd.log");
}

JackServer::~JackServer() { stop(); }

void JackServer::freeze() {
  if (!jackd_ || frozen_) return;
  jackd_->kill(SIGSTOP);
  frozen_ = true;
}

void JackServer::thaw() {
  if (!jackd_ || !frozen_) return;
  jackd_->kill(SIGCONT);
  frozen_ = false;
}

void JackServer::stop() {
  if (!jackd_) return;
  thaw();  // a stopped process would hold SIGTERM
  jackd_->kill(SIGTERM);
  (void)jackd_->wait();
  jackd_.reset();
}

std::map<std::string, std::string> JackServer::client_env() const {
  return {{"JACK_DEFAULT_SERVER", name_}, {"JACK_NO_START_SERVER", "1"}};
}

void JackServer::use_in_this_process() const {
  for (const auto& [k, v] : client_env()) setenv(k.c_str(), v.c_str(), 1);
}

}  // namespace lum::test
