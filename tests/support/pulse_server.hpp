#pragma once
// A private PulseAudio server for audio tests: its own runtime folder, one null sink
// ("Null Output", so its monitor is "Monitor of Null Output"), anonymous clients, no
// autospawn; stopped by its pid. Without a server (`start_server` false) the same
// environment gives clients nothing to connect to.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/temp_dir.hpp"

namespace lum::test {

class PulseServer {
 public:
  // `sink_description` names the null sink instead of PulseAudio's "Null Output";
  // without `with_sink` the server has no sink (and no source) at all.
  explicit PulseServer(bool start_server = true, const std::string& sink_description = "", bool with_sink = true);
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  // Empty when the server runs (or none was asked for), else why it does not.
  const std::string& error() const { return error_; }

  // What a client needs to find this server (and nothing else).
  std::map<std::string, std::string> client_env() const;
  // Puts client_env() into this process's environment, for SDL in-process and children.
  void use_in_this_process() const;

  // A frozen server (SIGSTOP) accepts connections and never answers; thaw (SIGCONT)
  // resumes it. A frozen server is thawed before it is stopped.
  void freeze() const;
  void thaw() const;

  // Starts paplay with a sine tone of `hz` lasting `seconds` on the default sink; the
  // returned pid is ended by stop_child.
  pid_t play_tone(double hz, double seconds) const;
  static void stop_child(pid_t pid);

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  std::string error_;
};

// A mono 16-bit WAV of a sine tone at half scale.
void write_tone_wav(const std::filesystem::path& p, double hz, double seconds, int rate = 44100);

}  // namespace lum::test
