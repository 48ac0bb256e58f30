/*
 * Tests the process layer: spawn starts a child with chosen stdio, and run_capture runs one to its
 * end and collects stdout, stderr and exit status. A Child supports wait, try_wait, kill and
 * access to its pipes. The cases cover status decoding, missing programs, piping stdin, capturing
 * two large streams without deadlock, stderr redirection, working folder, process groups, reaping
 * on destruction and SIGPIPE handling. Several tests depend on call order: a child's stdin pipe
 * must be closed before its stdout is read to the end, or cat never finishes.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <gtest/gtest.h>

#include "src/platform/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace lum::platform {
namespace {

using Argv = std::vector<std::string>;

// Reads until read_full returns 0, the end of the stream; a failed read is recorded as a test
// failure and also ends the loop.
std::string read_to_end(Fd& fd) {
  std::string s;
  char buf[4096];
  for (;;) {
    auto n = read_full(fd.get(), buf, sizeof buf);
    EXPECT_TRUE(n) << n.error().joined();
    if (!n || *n == 0) break;
    s.append(buf, *n);
  }
  return s;
}

TEST(Process, ExitStatusAndSignal) {
  struct Case {
    Argv argv;
    int code;
    int signal;
    std::string describe;
  };
  // A child killed by a signal reports code -1 plus the signal number, a normal exit reports
  // signal 0, and describe names the signal, e.g. 15 gives "Terminated".
  const Case cases[] = {
      {{"true"}, 0, 0, "exit status 0"},
      {{"false"}, 1, 0, "exit status 1"},
      {{"sh", "-c", "exit 3"}, 3, 0, "exit status 3"},
      {{"sh", "-c", "kill -9 $$"}, -1, 9, "killed by signal 9 (Killed)"},
      {{"sh", "-c", "kill -TERM $$"}, -1, SIGTERM, "killed by signal 15 (Terminated)"},
  };
  for (const auto& c : cases) {
    auto out = run_capture(c.argv);
    ASSERT_TRUE(out) << out.error().joined();
    EXPECT_EQ(out->status.code, c.code) << c.argv.back();
    EXPECT_EQ(out->status.signal, c.signal) << c.argv.back();
    EXPECT_EQ(out->status.success(), c.code == 0 && c.signal == 0);
    EXPECT_EQ(out->status.describe(), c.describe);
  }
}

TEST(Process, MissingProgramIsNamed) {
  // Both a bare name searched on PATH and a full path that does not exist must fail, naming the
  // program and the system error text.
  for (const std::string prog : {"lum-no-such-program", "/nonexistent/dir/prog"}) {
    auto c = spawn({prog, "x"});
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().joined(), "failed to start " + prog + ": No such file or directory");
    EXPECT_FALSE(run_capture({prog}));
  }
  // An empty argument list is refused.
  EXPECT_FALSE(spawn({}));
}

TEST(Process, PipesStdinThroughCat) {
  auto c = spawn({"cat"}, {.in = Stdio::Pipe, .out = Stdio::Pipe});
  ASSERT_TRUE(c) << c.error().joined();
  // cat blocks on its open stdin, so it has not ended yet.
  auto early = c->try_wait();
  ASSERT_TRUE(early);
  EXPECT_FALSE(early->has_value());
  const std::string text = "line one\nline two\n";
  ASSERT_TRUE(write_all(c->stdin_pipe().get(), text.data(), text.size()));
  // Resetting the Fd closes the write end, which gives cat end of input; without it the read below
  // would block forever.
  c->stdin_pipe().reset();
  EXPECT_EQ(read_to_end(c->stdout_pipe()), text);
  auto st = c->wait();
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->success());
  // Reaped once; asking again gives the same status.
  auto again = c->try_wait();
  ASSERT_TRUE(again && again->has_value());
  EXPECT_TRUE((*again)->success());
}

TEST(Process, StdinIsDevNullUnlessPiped) {
  // readlink on the child's fd 0 shows what stdin points to when no pipe was requested.
  auto out = run_capture({"readlink", "/proc/self/fd/0"});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->out, "/dev/null\n");
}

TEST(Process, CapturesLargeStdoutAndStderrWithoutDeadlock) {
  // Each stream is far beyond a pipe's buffer; stderr is written first, so a reader
  // that drains stdout to its end first would wait forever.
  const std::string script =
      "head -c 1048576 /dev/zero | tr '\\0' e >&2; head -c 1048576 /dev/zero | tr '\\0' o";
  auto out = run_capture({"sh", "-c", script});
  ASSERT_TRUE(out) << out.error().joined();
  EXPECT_TRUE(out->status.success());
  // 1 << 20 is 1048576, the byte count head writes to each stream.
  EXPECT_EQ(out->out, std::string(1 << 20, 'o'));
  EXPECT_EQ(out->err, std::string(1 << 20, 'e'));
}

TEST(Process, StderrRedirections) {
  test::TempDir dir;
  const Argv both = {"sh", "-c", "echo out; echo err >&2"};

  // err_to_out sends stderr into the stdout pipe, so both lines arrive in order and err stays
  // empty.
  auto merged = run_capture(both, {.err_to_out = true});
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->out, "out\nerr\n");
  EXPECT_EQ(merged->err, "");

  // The old content checks that err_file truncates the file rather than appending to it.
  test::write_file(dir / "log.txt", "old content that must go away\n");
  auto to_file = run_capture(both, {.err_file = dir / "log.txt"});
  ASSERT_TRUE(to_file);
  EXPECT_EQ(to_file->out, "out\n");
  EXPECT_EQ(to_file->err, "");
  EXPECT_EQ(test::read_file(dir / "log.txt"), "err\n");

  // The missing folder makes opening the stderr file fail, and the error text names that file.
  auto bad_file = run_capture(both, {.err_file = dir / "missing" / "log.txt"});
  ASSERT_FALSE(bad_file);
  EXPECT_NE(bad_file.error().joined().find("log.txt"), std::string::npos);
}

TEST(Process, WorkingFolder) {
  test::TempDir dir;
  // pwd -P prints the physical path, so the expected value is canonicalized too, resolving any
  // symlink in the temp path.
  auto out = run_capture({"pwd", "-P"}, {.cwd = dir.path()});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->out, std::filesystem::canonical(dir.path()).string() + "\n");

  // A working folder that does not exist makes spawn itself fail, reported as a start failure.
  auto missing = spawn({"pwd"}, {.cwd = dir / "nope"});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().joined().find("failed to start pwd"), std::string::npos);
}

TEST(Process, KillReachesTheWholeGroup) {
  // The shell starts a grandchild that holds the stdout pipe open; the pipe reaches
  // its end only when both are gone, so killing just the shell would hang here.
  auto c = spawn({"sh", "-c", "sleep 1000 & echo started; wait"}, {.out = Stdio::Pipe});
  ASSERT_TRUE(c) << c.error().joined();
  // The child leads its own process group, separate from the test's, which lets kill reach every
  // process in it.
  EXPECT_EQ(getpgid(c->pid()), c->pid());
  EXPECT_NE(getpgid(c->pid()), getpgid(0));
  char buf[8];
  // Eight bytes is the length of "started\n"; the shell forks sleep before echo, so once this
  // arrives the grandchild exists.
  auto n = read_full(c->stdout_pipe().get(), buf, 8);
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(buf, *n), "started\n");
  c->kill(SIGKILL);
  // An empty read to the end shows the grandchild holding the pipe was killed too.
  EXPECT_EQ(read_to_end(c->stdout_pipe()), "");
  auto st = c->wait();
  ASSERT_TRUE(st);
  EXPECT_EQ(st->signal, SIGKILL);
  c->kill(SIGKILL);  // after reaping: nothing happens
}

TEST(Process, DestructorReapsTheChild) {
  pid_t pid;
  {
    auto c = spawn({"cat"}, {.in = Stdio::Pipe});
    ASSERT_TRUE(c);
    pid = c->pid();
    // After the move the source reports pid -1, so only the moved-to Child owns the process and
    // reaps it at scope end.
    Child moved = std::move(*c);
    EXPECT_EQ(c->pid(), -1);
    // Dropping closes cat's stdin, so it ends and is waited for.
  }
  int st;
  // ECHILD means no such unreaped child remains; an exited but unreaped child would have had its
  // pid returned instead.
  EXPECT_EQ(waitpid(pid, &st, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(Process, SigpipeIgnoredHereButNotInChildren) {
  // With SIGPIPE ignored, writing to a pipe without a reader returns an error instead of killing
  // the test process.
  ignore_sigpipe();
  auto c = spawn({"true"}, {.in = Stdio::Pipe});
  ASSERT_TRUE(c);
  // Waiting first ensures the child, the pipe's reader, has exited before the write.
  ASSERT_TRUE(c->wait());
  const char byte = 'x';
  auto w = write_all(c->stdin_pipe().get(), &byte, 1);
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().text(), "Broken pipe");

  // The child starts with SIGPIPE at its default action again.
  auto out = run_capture({"sh", "-c", "grep SigIgn /proc/self/status"});
  ASSERT_TRUE(out);
  // The SigIgn line holds a hex mask after its colon; bit SIGPIPE - 1 is set only when SIGPIPE is
  // ignored.
  const auto mask = std::strtoull(out->out.substr(out->out.find(':') + 1).c_str(), nullptr, 16);
  EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << out->out;
}

}  // namespace
}  // namespace lum::platform
