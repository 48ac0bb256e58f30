#pragma once
// A private JACK server on the dummy backend for MIDI port tests, under a name of its
// own; stopped by its pid. MIDI clients find it through JACK_DEFAULT_SERVER.
// JACK servers of one user share a registry in /dev/shm, and two starting or stopping
// at once can break each other: the tests' servers take turns through a file lock.
#include <map>
#include <optional>
#include <string>

#include "src/platform/process.hpp"
#include "src/util/fd.hpp"
#include "tests/support/temp_dir.hpp"

namespace lum::test {

class JackServer {
 public:
  JackServer();
  ~JackServer();
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;

  // Empty when the server runs, else why it does not.
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }

  // What a client needs to find this server and never start another.
  std::map<std::string, std::string> client_env() const;
  // Puts client_env() into this process's environment (for clients in the test and
  // children it starts).
  void use_in_this_process() const;

  // SIGSTOP: a server that takes connections and never answers; SIGCONT ends that.
  void freeze();
  void thaw();
  // Stops the server now (SIGTERM), while its clients run.
  void stop();

 private:
  Fd turn_;  // held for the server's whole life; released last
  TempDir dir_;
  std::string name_;
  std::optional<platform::Child> jackd_;
  bool frozen_ = false;
  std::string error_;
};

}  // namespace lum::test
