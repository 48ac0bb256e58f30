/*
 * Runs the SPIR-V tools as child processes and reads the text they print. run_with_input streams a
 * module into a child's stdin while draining its output, and disassemble_spirv and validate_spirv
 * are built on it. parse_spirv_listing pulls the fragment entry points and the named uniform
 * locations out of the disassembly.
 */
#include "src/vfx/spirv.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>

#include <re2/re2.h>

#include "src/platform/process.hpp"
#include "src/util/text_decode.hpp"

namespace lum::vfx {
namespace {

struct Ran {
  platform::ExitStatus status;
  std::string out;
  std::string err;
};

// Feeds `input` to the child's stdin while reading its stdout (and stderr when asked),
// so neither side can block the other.
Result<Ran> run_with_input(const std::vector<std::string>& argv, std::span<const std::byte> input, bool capture_err) {
  platform::ignore_sigpipe();  // a child that stops reading must not end us
  platform::SpawnOptions opts;
  opts.in = platform::Stdio::Pipe;
  opts.out = platform::Stdio::Pipe;
  opts.err = capture_err ? platform::Stdio::Pipe : platform::Stdio::Inherit;
  platform::Child child = LUM_TRY(platform::spawn(argv, opts));
  Ran ran;
  size_t written = 0;
  // An empty module closes stdin at once, so the child reads end of input instead of waiting.
  if (input.empty()) child.stdin_pipe().reset();
  // A blocking write of the whole module would wait for a child that waits for us to
  // read its output; written without blocking, whatever the pipe takes at a time.
  if (child.stdin_pipe() && ::fcntl(child.stdin_pipe().get(), F_SETFL, O_NONBLOCK) != 0)
    return failf("running {}: {}", argv[0], std::strerror(errno));
  std::array<char, 65536> buf;
  // Each round rebuilds the poll set from the pipes still open. A pipe is reset on end of input,
  // on an error or, for stdin, once everything is written, and the loop ends when none is left.
  // stderr is polled only when it was piped.
  for (;;) {
    std::array<pollfd, 3> pfd{};
    nfds_t n = 0;
    Fd* fds[3] = {&child.stdin_pipe(), &child.stdout_pipe(), &child.stderr_pipe()};
    int which[3] = {};
    for (int i = 0; i < 3; ++i)
      if (*fds[i]) {
        pfd[n] = {fds[i]->get(), static_cast<short>(i == 0 ? POLLOUT : POLLIN), 0};
        which[n++] = i;
      }
    if (n == 0) break;
    if (::poll(pfd.data(), n, -1) < 0) {
      if (errno == EINTR) continue;
      return failf("running {}: {}", argv[0], std::strerror(errno));
    }
    for (nfds_t k = 0; k < n; ++k) {
      if (pfd[k].revents == 0) continue;
      const int i = which[k];
      if (i == 0) {
        const ssize_t w = ::write(fds[0]->get(), input.data() + written, input.size() - written);
        // EAGAIN and EINTR write nothing and leave stdin open for the next POLLOUT.
        if (w < 0 && errno != EINTR && errno != EAGAIN) {
          fds[0]->reset();  // the child stopped reading; its status tells why
        } else if (w > 0) {
          written += static_cast<size_t>(w);
          if (written == input.size()) fds[0]->reset();
        }
        continue;
      }
      // A read of 0 is end of output and closes that pipe; so does any error other than EINTR.
      const ssize_t got = ::read(fds[i]->get(), buf.data(), buf.size());
      if (got > 0) (i == 1 ? ran.out : ran.err).append(buf.data(), static_cast<size_t>(got));
      else if (got == 0 || errno != EINTR) fds[i]->reset();
    }
  }
  // The child is reaped only after all of its pipes are closed.
  ran.status = LUM_TRY(child.wait());
  return ran;
}

}  // namespace

SpirvListing parse_spirv_listing(std::string_view listing) {
  static const RE2 entry_re(R"re(OpEntryPoint Fragment %\w+ "(\w+)")re");
  static const RE2 name_re(R"re(OpName (%\w+) "(\w+)")re");
  static const RE2 location_re(R"re(OpDecorate (%\w+) Location (\d+))re");
  static const RE2 uniform_re(R"re((%\w+) = OpVariable %\w+ UniformConstant)re");
  // Each pattern scans the whole listing from its start, so the order of lines of different kinds
  // does not matter.
  SpirvListing out;
  re2::StringPiece in(listing);
  std::string word;
  while (RE2::FindAndConsume(&in, entry_re, &word)) out.fragment_entry_points.push_back(word);

  std::map<std::string, std::string> names;
  std::map<std::string, int> locations;
  std::vector<std::string> uniforms;
  std::string id, name;
  int location = 0;
  in = listing;
  while (RE2::FindAndConsume(&in, name_re, &id, &name)) names[id] = name;
  in = listing;
  while (RE2::FindAndConsume(&in, location_re, &id, &location)) locations[id] = location;
  in = listing;
  while (RE2::FindAndConsume(&in, uniform_re, &id)) uniforms.push_back(id);
  // A uniform is kept only when it has both an OpName and a Location, in the order of its
  // OpVariable. Example: "%7 = OpVariable %p UniformConstant", "OpName %7 "iTime"" and "OpDecorate
  // %7 Location 3" yield ("iTime", 3).
  for (const auto& u : uniforms) {
    const auto n = names.find(u);
    const auto l = locations.find(u);
    if (n != names.end() && l != locations.end()) out.uniform_locations.emplace_back(n->second, l->second);
  }
  return out;
}

Result<std::string> disassemble_spirv(std::span<const std::byte> module) {
  // stderr is inherited here, so spirv-dis messages go to the console rather than into the
  // returned error.
  Ran ran = LUM_TRY(run_with_input({"spirv-dis", "-"}, module, false));
  if (!ran.status.success()) return failf("spirv-dis failed: {}", ran.status.describe());
  if (!is_valid_utf8(ran.out)) return fail("spirv-dis printed text that is not UTF-8");
  return std::move(ran.out);
}

Status validate_spirv(std::span<const std::byte> module) {
  auto ran = run_with_input({"spirv-val", "--target-env", "opengl4.5", "-"}, module, true);
  if (!ran) return std::unexpected(std::move(ran).error().context("can't validate SPIR-V module"));
  if (!ran->status.success()) {
    // stderr comes before stdout in the message. When both are empty after trimming, the exit
    // status is used as the message instead.
    std::string findings = ran->err + ran->out;
    while (!findings.empty() && (findings.back() == '\n' || findings.back() == '\r')) findings.pop_back();
    if (findings.empty()) findings = "spirv-val: " + ran->status.describe();
    return std::unexpected(Error(std::move(findings)).context("invalid SPIR-V module"));
  }
  return {};
}

}  // namespace lum::vfx
