// Runs the built lumo as a user would and checks what it prints and how it exits.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "src/platform/camera.hpp"
#include "tests/cli/golden.hpp"
#include "tests/support/temp_dir.hpp"

namespace lum::test {
namespace {

struct LumoRun {
  std::string out;
  std::string err;
  int status = -1;  // exit code, -1 when killed by a signal
};

// Starts lumo in `dir` with exactly `env` as its environment; stdout and stderr go to files.
LumoRun run_lumo(const TempDir& dir, const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  const std::string binary = std::string(LUM_BINARY_DIR) + "/lumo";
  const auto out_path = dir / "stdout.txt";
  const auto err_path = dir / "stderr.txt";
  std::vector<std::string> strings{binary};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  std::vector<char*> argv, envp;
  for (auto& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || chdir(dir.path().c_str()) != 0) _exit(127);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  LumoRun r;
  int wstatus = 0;
  if (pid < 0 || waitpid(pid, &wstatus, 0) != pid) return r;
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  r.out = read_file(out_path);
  r.err = read_file(err_path);
  return r;
}

// A clean environment: own home and data folders, nothing of ours set.
class LumoBinary : public ::testing::Test {
 protected:
  LumoRun run(const std::vector<std::string>& args) {
    const auto home = (dir_ / "home").string();
    return run_lumo(dir_, args,
                    {{"HOME", home},
                     {"XDG_DATA_HOME", home + "/.local/share"},
                     {"XDG_CONFIG_HOME", home + "/.config"},
                     {"XDG_CACHE_HOME", home + "/.cache"},
                     {"PATH", "/usr/bin:/bin"}});
  }
  TempDir dir_;
};

TEST_F(LumoBinary, PrintsTheVersionAndNothingElse) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"-V"}, {"--version"}, {"-i", "abc", "-V", "rec", "-y"}}) {
    const auto r = run(args);
    EXPECT_EQ(r.out, "1.0.1-wip\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

TEST_F(LumoBinary, CommandLineTextsGoToStdoutWithTheirStatus) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    int status;
  };
  const Case cases[] = {
      {{"--help"}, golden("help"), 0},
      {{"help", "dl"}, golden("help_dl"), 0},
      {{"dl", "--help"}, golden("help_dl"), 0},
      {{"dl"}, "Required positional arguments not provided:\n    shader_id_or_url\n\n", 1},
      {{"rec", "-i", "x"}, "Unrecognized argument: -i\n\n", 1},
      {{"-t", "x"}, "Error parsing option '-t' with value 'x': invalid float literal\n\n", 1},
  };
  for (const auto& c : cases) {
    const auto r = run(c.args);
    EXPECT_EQ(r.out, c.out) << c.args.front();
    EXPECT_EQ(r.err, "") << c.args.front();
    EXPECT_EQ(r.status, c.status) << c.args.front();
  }
}

TEST_F(LumoBinary, AFailedCommandEndsWithTheErrorReportAndStatusOne) {
  // Whatever pkg does with a missing folder, it fails and the entry reports it.
  const auto r = run({"pkg", (dir_ / "no-such-folder").string()});
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("Error: ") || r.err.find("\nError: ") != std::string::npos) << r.err;
  EXPECT_TRUE(r.err.ends_with("\n")) << r.err;
  EXPECT_EQ(r.status, 1);
}

// The camera commands as a user without a camera sees them.
TEST_F(LumoBinary, CameraCommandsOnAMachineWithoutCameras) {
  if (!platform::list_camera_devices().empty()) GTEST_SKIP() << "this machine has a camera";
  const auto list = run({"cam-list"});
  EXPECT_EQ(list.out, "0 available cameras:\n");
  EXPECT_EQ(list.status, 0) << list.err;

  const auto opts = run({"cam-opts", "nope"});
  EXPECT_EQ(opts.out, "");
  EXPECT_NE(opts.err.find("could not find video device with name `nope`"), std::string::npos) << opts.err;
  EXPECT_EQ(opts.status, 1);
}

}  // namespace
}  // namespace lum::test
