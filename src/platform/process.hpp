#pragma once
// Child processes: argv vectors only (never a shell), own process group,
// stdin from /dev/null unless piped. SIGPIPE is ignored process-wide.
#include <sys/types.h>

#include <cstdint>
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
  // Send the child's stderr into the same pipe/file as stdout (2>&1); overrides
  // `err` and `err_file`.
  bool err_to_out = false;
  // Send the child's stderr to this file instead (created or truncated, never through a
  // symbolic link at the name); overrides `err`. A relative path is taken from the
  // parent's working folder.
  std::optional<std::filesystem::path> err_file{};
  // The child's working folder. A relative program path (one with a "/") is still
  // taken from the parent's working folder.
  std::optional<std::filesystem::path> cwd{};
};

// How a child ended.
struct ExitStatus {
  int code = -1;    // exit code when exited normally, else -1
  int signal = 0;   // terminating signal, else 0
  bool success() const { return signal == 0 && code == 0; }
  std::string describe() const;  // "exit status 3", "killed by signal 9 (Killed)"
};

// A running child; closes its pipes and waits for it on destruction, so end a child
// that would not stop on its own (kill) before dropping it.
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

  // Waits for the end (once reaped, returns the same status again).
  Result<ExitStatus> wait();
  // Non-blocking: the status when the child has ended.
  Result<std::optional<ExitStatus>> try_wait();
  // Signals the child's process group; does nothing once the child was reaped.
  void kill(int sig);

 private:
  friend Result<Child> spawn(const std::vector<std::string>&, const SpawnOptions&);
  void finish();  // closes the pipes and reaps the child
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
  Fd in_, out_, err_;
};

// The CPU time a process has used so far (user and system, all its threads), in clock
// ticks; 0 when unknown. Rising ticks show a child at work.
std::uint64_t cpu_ticks(pid_t pid);

// Starts argv[0] found on PATH. A program that cannot be found or started is an error
// whose text names it ("failed to start <prog>: No such file or directory").
Result<Child> spawn(const std::vector<std::string>& argv, const SpawnOptions& opts = {});

struct Output {
  ExitStatus status;
  std::string out;
  std::string err;
};

// Runs to completion with stdout and stderr captured (read concurrently, no deadlock).
// `out` and `err` of the options are ignored (both are captured, unless err_to_out or
// err_file send stderr elsewhere); a piped stdin is closed at once.
Result<Output> run_capture(const std::vector<std::string>& argv, const SpawnOptions& opts = {});

// Ignores SIGPIPE for the whole process (writes to a dead child fail with EPIPE instead).
void ignore_sigpipe();

}  // namespace lum::platform
