#pragma once
// Child processes: argv vectors only (never a shell), own process group,
// stdin from /dev/null unless piped. SIGPIPE is ignored process-wide.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "src/util/error.hpp"
#include "src/util/fd.hpp"

namespace lum::platform {

enum class Stdio {
  Null,     // /dev/null
  Inherit,  // the parent's stream
  Pipe,     // a pipe the parent holds
};

struct SpawnOptions {
  Stdio in = Stdio::Null;
  Stdio out = Stdio::Inherit;
  Stdio err = Stdio::Inherit;
  // Send the child's stderr into the same pipe/file as stdout (2>&1).
  bool err_to_out = false;
  // Send the child's stderr to this file instead (created or truncated).
  std::optional<std::filesystem::path> err_file;
  std::optional<std::filesystem::path> cwd;
};

// How a child ended.
struct ExitStatus {
  int code = -1;    // exit code when exited normally, else -1
  int signal = 0;   // terminating signal, else 0
  bool success() const { return signal == 0 && code == 0; }
  std::string describe() const;  // "exit status 3", "killed by signal 9 (Killed)"
};

// A running child; waits for it (and closes its pipes) on destruction.
class Child {
 public:
  Child() = default;
  Child(Child&&) noexcept;
  Child& operator=(Child&&) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  pid_t pid() const { return pid_; }
  // Pipes, valid when requested with Stdio::Pipe; take them to own them.
  Fd& stdin_pipe() { return in_; }
  Fd& stdout_pipe() { return out_; }
  Fd& stderr_pipe() { return err_; }

  Result<ExitStatus> wait();
  // Non-blocking: the status when the child has ended.
  Result<std::optional<ExitStatus>> try_wait();
  // Signals the child's process group.
  void kill(int sig);

 private:
  friend Result<Child> spawn(const std::vector<std::string>&, const SpawnOptions&);
  pid_t pid_ = -1;
  Fd in_, out_, err_;
};

// Starts argv[0] found on PATH. A program that cannot be found or started is an error
// whose text names it ("failed to start <prog>: No such file or directory").
Result<Child> spawn(const std::vector<std::string>& argv, const SpawnOptions& opts = {});

struct Output {
  ExitStatus status;
  std::string out;
  std::string err;
};

// Runs to completion with stdout and stderr captured (read concurrently, no deadlock).
Result<Output> run_capture(const std::vector<std::string>& argv, const SpawnOptions& opts = {});

// Ignores SIGPIPE for the whole process (writes to a dead child fail with EPIPE instead).
void ignore_sigpipe();

}  // namespace lum::platform
