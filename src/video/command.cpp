/*
 * Runs an external command with its stdout captured, then echoes the captured text. A spawn, read,
 * wait or exit failure becomes an error carrying the quoted command.
 */
#include "src/video/command.hpp"

#include <cstdio>

#include "src/platform/process.hpp"
#include "src/util/fd.hpp"
#include "src/video/ffmpeg.hpp"

namespace lum::video {

Status run_command(bool print, const std::vector<std::string>& argv) {
  const std::string shown = debug_command(argv);
  if (print) {
    std::fputs((shown + "\n").c_str(), stdout);
    std::fflush(stdout);
  }
  platform::SpawnOptions opts;
  opts.in = platform::Stdio::Inherit;
  opts.out = platform::Stdio::Pipe;
  opts.err = platform::Stdio::Inherit;
  auto child = platform::spawn(argv, opts);
  if (!child) return std::unexpected(std::move(child).error().context(shown));

  std::string out;
  char buf[4096];
  // Reading stops at the first read_full that returns fewer bytes than the buffer holds; every
  // failure keeps the command as context.
  for (;;) {
    auto n = read_full(child->stdout_pipe().get(), buf, sizeof buf);
    if (!n) return std::unexpected(std::move(n).error().context(shown));
    out.append(buf, *n);
    if (*n < sizeof buf) break;
  }
  // The pipe is closed before waiting. Output is echoed even when the exit status then makes the
  // call fail.
  child->stdout_pipe().reset();
  auto status = child->wait();
  if (!status) return std::unexpected(std::move(status).error().context(shown));

  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  if (!out.empty()) {
    std::fputs((out + "\n").c_str(), stdout);
    std::fflush(stdout);
  }

  if (!status->success()) return std::unexpected(Error(status->describe()).context(shown));
  return {};
}

}  // namespace lum::video
