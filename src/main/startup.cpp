/*
 * Takes a render command from its arguments to a running session. prepare loads the config,
 * resolves the input into a project and settles resolution, audio, MIDI, frame rate and field of
 * view, with each command-line value winning over the project's. start_run then either finalizes
 * at once for `fin`, or checks `rec`, opens the audio file, checks the frame span and creates the
 * recorder. Only after that do the Ctrl-C handler and the window exist, and everything is handed
 * to run.
 */
#include "src/main/startup.hpp"

#include <variant>

#include "corrow/priority.hpp"
#include "src/asset/shader_id.hpp"
#include "src/cli/args/video_requests.hpp"
#include "src/main/run.hpp"
#include "src/platform/ctrl_c.hpp"
#include "src/platform/display.hpp"
#include "src/main/tools.hpp"
#include "src/util/log.hpp"
#include "src/video/finalize.hpp"

namespace lum {

namespace {

constexpr std::string_view log_target = "lumatrope";

Result<Project> resolve_input(const cli::Args& args, const Config& config) {
  const InputKind input = is_project_file(args.in);
  if (std::holds_alternative<NoInput>(input)) {
    if (!config.project) return fail("no project file specified. either in config or as arg");
    return load_project(*config.project, args.vr);
  }
  if (const auto* file = std::get_if<ProjectFile>(&input)) return load_project(file->path, args.vr);

  std::string name = std::get<SingleShader>(input).text;
  std::error_code ec;
  // A single-shader text that names no existing path is parsed as a shader id; one that exists is
  // kept as given. A status error counts as not existing.
  if (!std::filesystem::exists(std::filesystem::status(*args.in, ec))) name = LUM_TRY(asset::parse_shader_id(name));
  LUM_INFO("load single shader: {}", name);
  return single_shader_project(std::move(name), args.vr);
}

Result<RunSetup> prepare(const cli::Args& args, Result<Config> loaded) {
  RunSetup s;
  s.config = LUM_TRY(std::move(loaded));
  s.project = LUM_TRY(resolve_input(args, s.config));
  // The command line comes first, then the project, then the config, whose value is always
  // present.
  const std::string& res = args.res ? *args.res : s.project.res ? *s.project.res : s.config.res;
  s.resolution = LUM_TRY(parse_resolution(res));
  s.audio = args.audio ? args.audio : s.project.audio_input;
  s.midi = args.midi ? args.midi : s.project.midi_input;
  s.fps = args.fps.value_or(s.project.fps);
  // frame_time divides by the rate, so zero is refused here before anything starts.
  if (s.fps == 0) return fail("the frame rate must be greater than 0");
  s.fov = args.fov.value_or(s.project.fov);
  return s;
}

}  // namespace

Result<RunSetup> prepare_run(const cli::Args& args) { return prepare(args, load_config(args.cfg)); }

Result<RunSetup> prepare_run(const cli::Args& args, const ConfigLookup& lookup) {
  return prepare(args, load_config(args.cfg, lookup));
}

Status check_record_args(cli::RecordArgs& rec, const std::optional<std::filesystem::path>& audio) {
  // The --ac check runs before -x turns on -f, so --ac with -x alone still fails. Since -x sets -f
  // before the last check, -x also needs an audio file.
  if (rec.ac && !rec.finalize) return fail("arg --ac is used but audio is not being encoded (-f is not passed)");
  if (rec.ambix) {
    rec.finalize = true;
    rec.inject = true;
  }
  if (rec.finalize && !audio) return fail("missing audio file: -a <path>");
  return {};
}

Status start_run(cli::Args args) {
  detect_ffmpeg_tools();
  RunSetup setup = LUM_TRY(prepare_run(args));
  const auto [width, height] = setup.resolution;

  if (args.command) {
    // fin needs no window or recorder: it returns right after finalizing.
    if (const auto* fin = std::get_if<cli::FinalizeArgs>(&*args.command)) {
      LUM_TRY(video::finalize_video(cli::finalize_request(*fin), setup.audio, args.time));
      return {};
    }
  }
  // Only an audio file is recorded or finalized; a capture device's sound is not kept.
  const auto audio_file = setup.audio && names_existing_path(*setup.audio) ? setup.audio : std::nullopt;
  auto* rec = args.command ? std::get_if<cli::RecordArgs>(&*args.command) : nullptr;
  if (rec != nullptr) LUM_TRY(check_record_args(*rec, audio_file));

  // Before any ffmpeg starts: the audio file is opened (a FIFO is refused, not waited
  // on) and measured, and the run's first and last frames must fit the frame counter.
  std::optional<AudioFile> opened;
  if (audio_file) opened = LUM_TRY(open_audio_file(*audio_file, args.time));
  // The span itself is discarded here; this call only refuses, before any ffmpeg starts, a start
  // or end that passes the frame counter.
  LUM_TRY(run_frames(args, setup.fps, opened ? std::optional(opened->len_sec) : std::nullopt));

  // Released on a failure below before any frame, it ends its ffmpeg and leaves no file.
  std::optional<video::FfmpegOutput> recorder;
  if (rec != nullptr) {
    recorder = LUM_TRY(video::FfmpegOutput::create(width, height, setup.fps, rec->crf, rec->h265,
                                                   rec->out.value_or("rec.mp4"), rec->overwrite, rec->lossless,
                                                   audio_file, args.time));
  }

  // Raised priority, the Ctrl-C handler and the window come only after every check and the
  // recorder, so a refused run opens no window. The handler object lives in this scope until run
  // returns.
  corrow::raise_process_priority();
  platform::StopFlag stop = platform::make_stop_flag();
  auto ctrl_c = LUM_TRY(platform::install_ctrl_c_handler(stop));
  auto display = LUM_TRY(platform::Display::create(width, height));

  RunArgs run_args;
  run_args.audio = std::move(setup.audio);
  run_args.midi = std::move(setup.midi);
  run_args.audio_file = std::move(opened);
  run_args.fps = setup.fps;
  run_args.fov_deg = setup.fov;
  run_args.args = std::move(args);
  run_args.config = std::move(setup.config);
  run_args.project = std::move(setup.project);
  run_args.width = width;
  run_args.height = height;
  run_args.recorder = std::move(recorder);
  // The same flag the Ctrl-C handler sets is the one the run state reads to stop.
  run_args.stop_flag = stop;
  return run(std::move(run_args), display);
}

}  // namespace lum
