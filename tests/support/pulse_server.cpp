/*
 * Starts and controls a private pulseaudio daemon that lives in a fresh temporary folder. The
 * constructor creates the runtime, home and client-config files, then spawns the daemon with the
 * variables from client_env() plus its own HOME. It waits until the daemon's socket appears and
 * leaves a reason in error_ if it does not. freeze and thaw signal the stored pid, and the
 * destructor thaws, terminates and reaps it. play_tone writes a WAV file and runs paplay with the
 * same client variables, so paplay reaches only this daemon.
 */
#include "tests/support/pulse_server.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "tests/support/wav_file.hpp"

namespace lum::test {
namespace {

namespace fs = std::filesystem;

// Runs argv with `env` laid over this process's environment; stdout and stderr to `log`.
// Everything is prepared before the fork: the child only redirects and execs.
pid_t spawn_with_env(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                     const fs::path& log) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // An entry without '=' gives npos, so the whole entry counts as the key.
    const std::string key = entry.substr(0, entry.find('='));
    // Inherited PULSE_SERVER and every key that `env` sets are dropped, so the child sees one
    // value per key and no outside server address.
    if (key != "PULSE_SERVER" && !env.contains(key)) env_strings.push_back(entry);
  }
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // envp points into env_strings, which stay alive in this frame (and in the child's copy of it)
  // until execvpe.
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string log_path = log.string();

  // The parent returns the child's pid, or -1 when fork fails.
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // The log is opened for appending, so repeated spawns add to it. If the open fails, the child
  // keeps the inherited stdout and stderr.
  const int fd = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd >= 0) {
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
  }
  // execvpe returns only on failure; _exit then ends the child without running the parent's atexit
  // handlers or flushing stdio buffers copied by fork.
  execvpe(args[0], args.data(), envp.data());
  _exit(127);
}

}  // namespace

PulseServer::PulseServer(bool start_server, const std::string& sink_description, bool with_sink) {
  fs::create_directories(dir_ / "run");
  // The runtime folder becomes owner-only (0700).
  fs::permissions(dir_ / "run", fs::perms::owner_all);
  fs::create_directories(dir_ / "home");
  // PULSE_CLIENTCONFIG points at this file, so a client that finds no server fails instead of
  // starting one.
  write_file(dir_ / "client.conf", "autospawn = no\n");
  // Without a server the folders and config still exist, so client_env() names a runtime folder
  // with no socket in it.
  if (!start_server) return;
  auto env = client_env();
  // HOME and XDG_CONFIG_HOME go to the daemon only; clients get just client_env().
  env["HOME"] = (dir_ / "home").string();
  env["XDG_CONFIG_HOME"] = (dir_ / "home").string();
  // A server without any sink crashed SDL's audio start; only its own test asks for one.
  std::string sink = "--load=module-null-sink";
  if (!sink_description.empty()) {
    std::string quoted;
    for (char c : sink_description) {
      // Each quote and backslash gets a backslash, e.g. My "Sink" becomes My \"Sink\" inside
      // device.description="...".
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
    sink += " sink_properties='device.description=\"" + quoted + "\"'";
  }
  // The sink is module 0 (tests unload it by that number).
  std::vector<std::string> argv = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no"};
  if (with_sink) argv.push_back(sink);
  argv.push_back("--load=module-native-protocol-unix auth-anonymous=1");
  // pid_ becomes -1 when fork fails.
  pid_ = spawn_with_env(argv, env, dir_ / "pulse.log");
  if (pid_ < 0) {
    error_ = "fork failed";
    return;
  }
  // Ready once the socket exists; bounded, a server that dies or hangs fails the test.
  const auto socket = dir_ / "run" / "pulse" / "native";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls every 20 ms, so about 500 times before the deadline.
  while (!fs::exists(socket)) {
    int status = 0;
    // WNOHANG returns the pid only once the daemon has exited and been reaped; pid_ is cleared so
    // no later signal reaches a reused pid.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error_ = "pulseaudio ended: " + read_file(dir_ / "pulse.log");
      return;
    }
    // On time-out pid_ stays set, so the destructor still terminates the hung daemon.
    if (std::chrono::steady_clock::now() > deadline) {
      error_ = "pulseaudio did not start within 10 s: " + read_file(dir_ / "pulse.log");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The sink loads before the socket opens.
  if (read_file(dir_ / "pulse.log").find("Failed to load module") != std::string::npos)
    error_ = "pulseaudio runs without its sink: " + read_file(dir_ / "pulse.log");
}

PulseServer::~PulseServer() {
  // A stopped process does not act on SIGTERM until it continues, so without the thaw the waitpid
  // in stop_child would block.
  thaw();
  stop_child(pid_);
}

void PulseServer::freeze() const {
  // pid_ is not positive when no server was started, fork failed or the daemon already ended.
  if (pid_ <= 0) return;
  kill(pid_, SIGSTOP);
  // Stopped once its state says so ("T"), at the latest a second later.
  const auto stat = fs::path("/proc") / std::to_string(pid_) / "stat";
  // 100 tries of 10 ms; if the state never reads T it returns anyway.
  for (int i = 0; i < 100; ++i) {
    const std::string s = read_file(stat);
    // The command name in parentheses may itself hold ')' or blanks, so the last ')' is used; the
    // state letter follows it after one blank.
    const auto paren = s.rfind(')');
    if (paren != std::string::npos && paren + 2 < s.size() && s[paren + 2] == 'T') return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void PulseServer::thaw() const {
  if (pid_ > 0) kill(pid_, SIGCONT);
}

std::map<std::string, std::string> PulseServer::client_env() const {
  return {{"XDG_RUNTIME_DIR", (dir_ / "run").string()}, {"PULSE_CLIENTCONFIG", (dir_ / "client.conf").string()}};
}

void PulseServer::use_in_this_process() const {
  for (const auto& [k, v] : client_env()) setenv(k.c_str(), v.c_str(), 1);
  // PULSE_SERVER would override the runtime-folder socket, and an inherited SDL_AUDIODRIVER would
  // fix SDL's driver choice.
  unsetenv("PULSE_SERVER");
  unsetenv("SDL_AUDIODRIVER");
}

pid_t PulseServer::play_tone(double hz, double seconds) const {
  const auto wav = dir_ / "tone.wav";
  // Each call rewrites the same tone.wav in the server's folder.
  write_tone_wav(wav, hz, seconds);
  return spawn_with_env({"paplay", wav.string()}, client_env(), dir_ / "paplay.log");
}

void PulseServer::stop_child(pid_t pid) {
  if (pid <= 0) return;
  // Blocks until the child ends; a child that ignores SIGTERM keeps this waiting.
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

void write_tone_wav(const fs::path& p, double hz, double seconds, int rate) {
  // The count truncates: 0.5 s at 44100 Hz gives 22050 samples.
  std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(16384 * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate));
  write_wav16(p, static_cast<std::uint32_t>(rate), 1, samples);
}

}  // namespace lum::test
