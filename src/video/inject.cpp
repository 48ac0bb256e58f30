/*
 * Plans and runs the outside metadata injector, then cleans up after it. plan_injection picks the
 * output name, refuses bad paths, checks that the injector file exists and builds its argument
 * list; inject_spatial_metadata runs that list and hands back the planned output path.
 * remove_superseded is the last step a caller takes: it deletes the older file only once the new
 * one has a playable duration. The one-argument overload only supplies injector_path().
 */
#include "src/video/inject.hpp"

#include <system_error>

#include "corrow/folders.hpp"
#include "src/util/log.hpp"
#include "src/util/paths.hpp"
#include "src/video/command.hpp"
#include "src/video/ffmpeg.hpp"
#include "src/video/reserve.hpp"

namespace lum::video {
namespace {

constexpr std::string_view log_target = "lumatrope::video";

}  // namespace

std::filesystem::path injector_path() {
  // Resolved against the executable's folder, not the working directory, so the injector is found
  // wherever the program is started from.
  return corrow::exe_dir() / "spatialmedia" / "sm";
}

Result<InjectionPlan> plan_injection(const InjectRequest& args, const std::filesystem::path& injector) {
  const auto& in = args.in_path_video;
  if (!has_file_name(in)) return failf("no file name in the video path `{}`", in.string());
  if (args.m_out_path_video && !has_file_name(*args.m_out_path_video))
    return failf("no file name in the output path `{}`", args.m_out_path_video->string());
  // Without an explicit output, "_360" is added to the input's stem, e.g. "clip_final.mov" becomes
  // "clip_360.mov" before any renumbering.
  std::filesystem::path out = args.m_out_path_video ? *args.m_out_path_video : append_to_file_stem(in, "_360");
  if (!args.overwrite) out = free_file_path(out);
  // The injector would read and write one file at once.
  if (same_file(out, in)) return failf("the output file is the input file: {}", in.string());

  LUM_INFO("injecting spatial metadata");
  std::error_code ec;
  // Checked after the log line, so a missing injector shows as an error right after "injecting
  // spatial metadata".
  if (!std::filesystem::exists(injector, ec)) return failf("metadata cannot be injected because file is missing: {}", injector.string());

  InjectionPlan plan{out, {injector.string(), "-i"}};
  switch (args.stereo) {
    case StereoLayout::Mono: break;
    case StereoLayout::TopBottom: plan.argv.push_back("--stereo=top-bottom"); break;
    case StereoLayout::LeftRight: plan.argv.push_back("--stereo=left-right"); break;
    // Right-left and anaglyph only log an error and add no flag, so planning still succeeds and
    // the file is injected as mono.
    case StereoLayout::RightLeft: LUM_ERROR("metadata injector doesn't support stereo mode: right-left"); break;
    case StereoLayout::Anaglyph: LUM_ERROR("metadata injector doesn't support stereo mode: anaglyph"); break;
  }
  if (args.ambix) plan.argv.push_back("--spatial-audio");
  // The input and output paths come last, after every option.
  plan.argv.push_back(path_arg(in));
  plan.argv.push_back(path_arg(out));
  return plan;
}

Result<std::filesystem::path> inject_spatial_metadata(const InjectRequest& args) {
  return inject_spatial_metadata(args, injector_path());
}

Result<std::filesystem::path> inject_spatial_metadata(const InjectRequest& args,
                                                      const std::filesystem::path& injector) {
  auto plan = LUM_TRY(plan_injection(args, injector));
  // A failing run is returned as is; a partly written output is not removed here.
  LUM_TRY(run_command(false, plan.argv));
  return plan.output;
}

Result<bool> remove_superseded(const std::filesystem::path& old_file, const std::filesystem::path& replacement) {
  // Checking the replacement first means a failed or empty injection never costs the only good
  // copy.
  if (!has_playable_duration(replacement)) {
    LUM_ERROR("keeping {}: {} is missing or ffprobe reads no duration from it", old_file.string(),
              replacement.string());
    return false;
  }
  std::error_code ec;
  // A missing old_file sets no error code, so it counts as removed and true is returned.
  std::filesystem::remove(old_file, ec);
  if (ec) return std::unexpected(Error(ec.message()).context(fmt::format("deleting {} failed", old_file.string())));
  return true;
}

}  // namespace lum::video
