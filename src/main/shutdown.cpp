/*
 * Ends the run after the loop. The frame sink is finished first, a failure stored during the run
 * takes precedence over the recording's result, and only a complete recording goes on to
 * finalizing or injecting. The window position is saved last, and a failure there only warns.
 */
#include "src/main/shutdown.hpp"

#include <variant>

#include "src/cli/args/video_requests.hpp"
#include "src/main/window_place.hpp"
#include "src/util/log.hpp"

namespace lum {
namespace {

constexpr std::string_view log_target = "lumatrope::main::shutdown";

// -f finalizes (with injection when -j or -x), else -j injects; the recording is then
// deleted unless it is the lossless master (-e).
Status after_recording(const RunState& s, const cli::RecordArgs& rec, const std::filesystem::path& recorded) {
  std::filesystem::path result;
  if (rec.finalize) {
    cli::FinalizeArgs fin;
    fin.in_path_video = recorded;
    fin.crf = rec.crf;
    fin.h265 = rec.h265;
    fin.inject = rec.inject;
    fin.stereo = s.args.stereo;
    fin.ambix = rec.ambix;
    fin.ac = rec.ac;
    fin.bitrate = rec.bitrate;
    // -a, else the project's audio, the same choice the start-up made.
    const auto audio = s.args.audio ? s.args.audio : s.project.audio_input;
    result = LUM_TRY_CTX(video::finalize_video(cli::finalize_request(fin), audio, s.args.time),
                         fmt::format("finalizing failed; the full recording {} is kept", recorded.string()));
  } else if (rec.inject) {
    cli::InjectArgs inj;
    inj.in_path_video = recorded;
    inj.stereo = s.args.stereo;
    inj.ambix = rec.ambix;
    result =
        LUM_TRY_CTX(video::inject_spatial_metadata(cli::inject_request(inj)),
                    fmt::format("injecting the metadata failed; the full recording {} is kept", recorded.string()));
  } else {
    return {};
  }
  // The recording is removed only after its successor was made; with -e the lossless master stays.
  if (!rec.lossless) LUM_TRY(video::remove_superseded(recorded, result));
  return {};
}

}  // namespace

Status shut_down(RunState& s, const std::filesystem::path& window_file, bool& recorded_whole) {
  std::optional<video::FinishedRecording> recorded;
  if (s.sink != nullptr) {
    // finish runs even when a failure is stored, so the recorder is ended either way; the stored
    // failure then wins over its result.
    auto finished = s.sink->finish();
    if (s.failure) return std::unexpected(*s.failure);
    recorded = LUM_TRY(std::move(finished));
  }
  if (s.failure) return std::unexpected(*s.failure);
  // Set before the post-recording work, so a failure there is known to leave a complete recording
  // behind.
  recorded_whole = recorded.has_value();

  // A recording with zero frames is only warned about; finalize and inject are skipped.
  if (recorded && recorded->frames == 0) {
    LUM_WARN("no frame was recorded: nothing to finalize");
  } else if (recorded && s.args.command) {
    if (const auto* rec = std::get_if<cli::RecordArgs>(&*s.args.command))
      LUM_TRY(after_recording(s, *rec, recorded->path));
  }

  if (s.display != nullptr) {
    const WindowPos pos = outer_position(*s.display);
    if (auto st = write_window_pos(window_file, pos.x, pos.y); !st)
      LUM_WARN("window position not saved: {}", st.error().joined());
  }
  LUM_INFO("terminating");
  return {};
}

}  // namespace lum
