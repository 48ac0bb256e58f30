/*
 * Runs the program: it sets up logging, makes a broken pipe an error instead of a signal, parses
 * the command line and then prints the version or dispatches. A run without a sub-command, as well
 * as record and finalize, goes to the render start-up; each other sub-command runs its one-shot
 * command. A failed status is printed to stderr as an error report and gives exit code 1.
 */
#include "src/main/entry.hpp"

#include <cstdio>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "src/cli/args/command_line.hpp"
#include "src/cli/commands.hpp"
#include "src/main/startup.hpp"
#include "src/platform/process.hpp"
#include "src/util/error.hpp"
#include "src/util/log.hpp"

namespace lum {
namespace {

constexpr std::string_view version_text = "1.0.1-wip";

// Merges the lambdas below into one visitor whose call operator overloads on each argument type.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// rec, fin and no sub-command take the render road; the rest are one-shot commands.
Status dispatch(cli::Args args) {
  if (!args.command) return start_run(std::move(args));
  const auto& cfg = args.cfg;
  // std::visit needs a lambda for every alternative of the command variant, so a new sub-command
  // will not compile until it is handled here.
  return std::visit(
      Overloaded{
          [&](const cli::RecordArgs&) { return start_run(std::move(args)); },
          [&](const cli::FinalizeArgs&) { return start_run(std::move(args)); },
          [](const cli::InjectArgs& a) { return cli::run_inject(a); },
          [&](const cli::DownloadArgs& a) { return cli::run_dl(a, cfg); },
          [&](const cli::UploadArgs& a) { return cli::run_ul(a, cfg); },
          [](const cli::PackageArgs& a) { return cli::run_pkg(a); },
          [&](const cli::GenProjectArgs& a) { return cli::run_genproj(args, a); },
          [&](const cli::NewShaderArgs& a) { return cli::run_new(a, cfg); },
          [](const cli::AudioInputsArgs& a) { return cli::run_audio_inputs(a); },
          [](const cli::CamListArgs& a) { return cli::run_cam_list(a); },
          [](const cli::CamOptsArgs& a) { return cli::run_cam_opts(a); },
      },
      *args.command);
}

}  // namespace

int main_entry(int argc, char** argv) {
  log::init_logging();
  // Writes to a dead ffmpeg must fail with EPIPE, not kill the program.
  platform::ignore_sigpipe();
  const std::vector<std::string> arguments(argv, argv + argc);
  cli::Args args = cli::parse_command_line(arguments);
  // The version is printed before any dispatch and ends the program with 0.
  if (args.version) {
    std::fwrite(version_text.data(), 1, version_text.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
  }
  if (auto st = dispatch(std::move(args)); !st) {
    // Flushes stdout first so that output already buffered there appears before the error report.
    std::fflush(stdout);
    const auto report = format_error_report(st.error());
    std::fwrite(report.data(), 1, report.size(), stderr);
    return 1;
  }
  return 0;
}

}  // namespace lum
