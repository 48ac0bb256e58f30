/*
 * Starts child programs with posix_spawnp and manages them through Child, which holds the process
 * id, its cached exit status and the parent's ends of any pipes. spawn makes close-on-exec pipes
 * kept above descriptor 2, queues file actions that wire them or /dev/null to the child's standard
 * streams, and puts the child in its own process group with default signal handling. Child::finish
 * closes the pipes before reaping, so destroying a Child waits for its process. run_capture drains
 * stdout and stderr together with poll.
 */
#include "src/platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "src/util/log.hpp"

extern char** environ;

namespace lum::platform {
namespace {

constexpr std::string_view log_target = "lumatrope::platform::process";

std::string errno_text(int err) { return std::system_category().message(err); }

// A close-on-exec descriptor numbered 3 or above, so that wiring it to 0..2 in the
// child never collides with another standard stream (the parent may run with some
// of 0..2 closed).
Result<Fd> above_stdio(int fd) {
  if (fd >= 3) return Fd(fd);
  // F_DUPFD_CLOEXEC picks the lowest free number at or above 3 and keeps close-on-exec; the
  // original low descriptor is closed either way, after errno is saved because close may change
  // it.
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int err = errno;
  ::close(fd);
  if (moved < 0) return fail(errno_text(err));
  return Fd(moved);
}

struct Pipe {
  Fd read, write;
};

Result<Pipe> make_pipe() {
  int fds[2];
  // Both ends are close-on-exec; the child keeps only the dup2 copies made at 0 to 2, which do not
  // carry the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(errno_text(errno));
  auto r = above_stdio(fds[0]);
  auto w = above_stdio(fds[1]);
  if (!r) return std::unexpected(r.error());
  if (!w) return std::unexpected(w.error());
  return Pipe{std::move(*r), std::move(*w)};
}

ExitStatus from_wait_status(int st) {
  ExitStatus s;
  if (WIFEXITED(st)) {
    s.code = WEXITSTATUS(st);
  } else if (WIFSIGNALED(st)) {
    s.signal = WTERMSIG(st);
  }
  return s;
}

// RAII for the spawn attribute objects.
struct FileActions {
  posix_spawn_file_actions_t a;
  FileActions() { posix_spawn_file_actions_init(&a); }
  ~FileActions() { posix_spawn_file_actions_destroy(&a); }
};
struct SpawnAttr {
  posix_spawnattr_t a;
  SpawnAttr() { posix_spawnattr_init(&a); }
  ~SpawnAttr() { posix_spawnattr_destroy(&a); }
};

}  // namespace

std::string ExitStatus::describe() const {
  if (signal != 0) {
    const char* name = sigdescr_np(signal);
    return fmt::format("killed by signal {} ({})", signal, name ? name : "unknown");
  }
  return fmt::format("exit status {}", code);
}

// pid_ set to -1 in the moved-from Child makes its finish do nothing, so each process is reaped
// once.
Child::Child(Child&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      status_(std::exchange(o.status_, std::nullopt)),
      in_(std::move(o.in_)),
      out_(std::move(o.out_)),
      err_(std::move(o.err_)) {}

Child& Child::operator=(Child&& o) noexcept {
  if (this != &o) {
    // Before taking over, this object's current child has its pipes closed and is waited for.
    finish();
    pid_ = std::exchange(o.pid_, -1);
    status_ = std::exchange(o.status_, std::nullopt);
    in_ = std::move(o.in_);
    out_ = std::move(o.out_);
    err_ = std::move(o.err_);
  }
  return *this;
}

Child::~Child() { finish(); }

void Child::finish() {
  // Closing stdin first lets a child that reads to the end of its input finish.
  in_.reset();
  out_.reset();
  err_.reset();
  // Blocks until the child exits; a failed wait is only logged because the destructor calls this
  // and cannot return an error.
  if (pid_ > 0 && !status_) {
    if (auto r = wait(); !r) LUM_WARN("waiting for child {} failed: {}", pid_, r.error().joined());
  }
}

Result<ExitStatus> Child::wait() {
  // The status is cached because waitpid can reap a process only once; later calls return the same
  // status.
  if (status_) return *status_;
  if (pid_ <= 0) return fail("no child process");
  int st = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid_, &st, 0);
    if (r == pid_) break;
    if (r < 0 && errno == EINTR) continue;
    return failf("waitpid({}): {}", pid_, errno_text(errno));
  }
  status_ = from_wait_status(st);
  return *status_;
}

Result<std::optional<ExitStatus>> Child::try_wait() {
  if (status_) return status_;
  if (pid_ <= 0) return fail("no child process");
  int st = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid_, &st, WNOHANG);
    // With WNOHANG a result of 0 means the child is still running, returned as an empty optional
    // rather than an error.
    if (r == 0) return std::optional<ExitStatus>();
    if (r == pid_) break;
    if (r < 0 && errno == EINTR) continue;
    return failf("waitpid({}): {}", pid_, errno_text(errno));
  }
  status_ = from_wait_status(st);
  return status_;
}

// -pid_ addresses the whole group, whose id equals the child's pid because spawn sets group 0.
void Child::kill(int sig) {
  // After reaping, the group id may belong to someone else.
  if (pid_ <= 0 || status_) return;
  ::kill(-pid_, sig);
}

Result<Child> spawn(const std::vector<std::string>& argv, const SpawnOptions& opts) {
  if (argv.empty() || argv[0].empty()) return fail("failed to start child: no program given");
  const std::string& prog = argv[0];
  auto start_error = [&](const std::string& why) {
    return failf("failed to start {}: {}", prog, why);
  };

  // When cwd is set, a relative path with a slash such as bin/tool is made absolute against the
  // parent's folder, since the child would resolve it in cwd; a bare name is left to
  // posix_spawnp's PATH search.
  std::string program = prog;
  if (opts.cwd) {
    std::error_code ec;
    if (!std::filesystem::is_directory(*opts.cwd, ec))
      return start_error(fmt::format("working folder {} is not a folder", opts.cwd->string()));
    // posix_spawn changes the folder before exec: anchor a relative program path here.
    if (program.find('/') != std::string::npos && program[0] != '/')
      program = std::filesystem::absolute(program, ec).string();
  }

  Child child;
  Fd child_in, child_out, child_err;
  // Gives the parent one end of a new pipe and the child the other; for stdin the parent writes,
  // for stdout and stderr it reads.
  auto piped = [&](Fd& parent_end, Fd& child_end, bool parent_writes) -> Status {
    auto p = LUM_TRY(make_pipe());
    parent_end = std::move(parent_writes ? p.write : p.read);
    child_end = std::move(parent_writes ? p.read : p.write);
    return {};
  };
  if (opts.in == Stdio::Pipe) {
    if (auto s = piped(child.in_, child_in, true); !s) return start_error(s.error().text());
  }
  if (opts.out == Stdio::Pipe) {
    if (auto s = piped(child.out_, child_out, false); !s) return start_error(s.error().text());
  }
  // stderr gets a pipe of its own only when neither err_to_out nor err_file redirects it;
  // otherwise child.err_ stays empty.
  const bool err_own = !opts.err_to_out && !opts.err_file;
  if (err_own && opts.err == Stdio::Pipe) {
    if (auto s = piped(child.err_, child_err, false); !s) return start_error(s.error().text());
  }

  FileActions fa;
  auto wire = [&](Stdio how, const Fd& pipe_end, int target, int null_flags) {
    switch (how) {
      case Stdio::Null:
        posix_spawn_file_actions_addopen(&fa.a, target, "/dev/null", null_flags, 0);
        break;
      case Stdio::Inherit:
        break;
      case Stdio::Pipe:
        posix_spawn_file_actions_adddup2(&fa.a, pipe_end.get(), target);
        break;
    }
  };
  wire(opts.in, child_in, STDIN_FILENO, O_RDONLY);
  wire(opts.out, child_out, STDOUT_FILENO, O_WRONLY);
  if (opts.err_to_out) {
    // File actions run in the child in the order added, so this copies stdout after it was wired
    // above, whether to a pipe, /dev/null or the inherited stream.
    posix_spawn_file_actions_adddup2(&fa.a, STDOUT_FILENO, STDERR_FILENO);
  } else if (opts.err_file) {
    // Opened here so that a failure names the file, not the program; never through a
    // link planted at the name.
    const int fd = ::open(opts.err_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return start_error(fmt::format("{}: {}", opts.err_file->string(), errno_text(errno)));
    auto f = above_stdio(fd);
    if (!f) return start_error(f.error().text());
    child_err = std::move(*f);
    posix_spawn_file_actions_adddup2(&fa.a, child_err.get(), STDERR_FILENO);
  } else {
    wire(opts.err, child_err, STDERR_FILENO, O_WRONLY);
  }
  std::string cwd;
  if (opts.cwd) {
    cwd = opts.cwd->string();
    posix_spawn_file_actions_addchdir_np(&fa.a, cwd.c_str());
  }

  // Own process group: a terminal's Ctrl-C reaches us, not our children, and kill()
  // reaches the whole group. Default signal handling and an empty mask in the child
  // (we ignore SIGPIPE, the child must not inherit that).
  SpawnAttr attr;
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&defaults, s);
  posix_spawnattr_setflags(&attr.a, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                        POSIX_SPAWN_SETSIGDEF);
  // Group 0 makes the child the leader of a new group numbered by its own pid.
  posix_spawnattr_setpgroup(&attr.a, 0);
  posix_spawnattr_setsigmask(&attr.a, &none);
  posix_spawnattr_setsigdefault(&attr.a, &defaults);

  std::vector<char*> cargv;
  cargv.reserve(argv.size() + 1);
  // program replaces argv[0] so the child sees the path actually run; the const_cast only meets
  // posix_spawnp's char* signature.
  cargv.push_back(program.data());
  for (std::size_t i = 1; i < argv.size(); ++i) cargv.push_back(const_cast<char*>(argv[i].c_str()));
  cargv.push_back(nullptr);

  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, program.c_str(), &fa.a, &attr.a, cargv.data(), environ);
  // posix_spawnp returns the error number instead of setting errno.
  if (rc != 0) return start_error(errno_text(rc));
  child.pid_ = pid;
  LUM_TRACE("started {} (pid {})", prog, pid);
  return child;
}

Result<Output> run_capture(const std::vector<std::string>& argv, const SpawnOptions& opts) {
  SpawnOptions o = opts;
  o.out = Stdio::Pipe;
  o.err = Stdio::Pipe;
  Child child = LUM_TRY(spawn(argv, o));
  // Closing the write end gives a piped stdin end of file at once.
  child.stdin_pipe().reset();

  Output result;
  std::array<Fd*, 2> fds{&child.stdout_pipe(), &child.stderr_pipe()};
  std::array<std::string*, 2> sinks{&result.out, &result.err};
  char buf[65536];
  // Both streams are read as data arrives, so a child filling one pipe is never stalled while the
  // other is awaited; the loop ends once every open stream has reached end of file, and with
  // err_to_out only stdout is polled.
  for (;;) {
    std::array<pollfd, 2> pfd{};
    nfds_t n = 0;
    std::array<int, 2> which{};
    for (int i = 0; i < 2; ++i) {
      if (*fds[i]) {
        pfd[n] = {fds[i]->get(), POLLIN, 0};
        which[n++] = i;
      }
    }
    if (n == 0) break;
    if (::poll(pfd.data(), n, -1) < 0) {
      if (errno == EINTR) continue;
      return failf("reading output of {}: {}", argv[0], errno_text(errno));
    }
    for (nfds_t k = 0; k < n; ++k) {
      if (pfd[k].revents == 0) continue;
      const int i = which[k];
      const ssize_t got = ::read(fds[i]->get(), buf, sizeof buf);
      if (got > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(got));
      } else if (got == 0) {
        fds[i]->reset();
      } else if (errno != EINTR) {
        return failf("reading output of {}: {}", argv[0], errno_text(errno));
      }
    }
  }
  result.status = LUM_TRY(child.wait());
  return result;
}

// With SIGPIPE ignored, writing to a pipe whose reader is gone fails with EPIPE instead of ending
// the program; spawn restores the default for children.
void ignore_sigpipe() {
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGPIPE, &sa, nullptr);
}

std::uint64_t cpu_ticks(pid_t pid) {
  std::ifstream stat(fmt::format("/proc/{}/stat", pid));
  std::string line;
  if (!std::getline(stat, line)) return 0;
  // "pid (comm) state ..."; comm may hold spaces, so count from the last ")". utime and
  // stime are the 14th and 15th fields, the 12th and 13th after it.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  // In "42 (my prog) S 1 ...", rest starts at " S", so state is field 1 and utime and stime are
  // fields 12 and 13; a missing file or ")" gives 0.
  std::istringstream rest(line.substr(close + 1));
  std::string field;
  std::uint64_t ticks = 0;
  for (int n = 1; n <= 13 && rest >> field; ++n)
    if (n >= 12) ticks += std::strtoull(field.c_str(), nullptr, 10);
  return ticks;
}

}  // namespace lum::platform
