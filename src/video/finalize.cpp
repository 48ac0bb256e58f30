#include "src/video/finalize.hpp"

#include "src/util/ascii.hpp"
#include "src/util/log.hpp"
#include "src/util/paths.hpp"
#include "src/video/command.hpp"
#include "src/video/ffmpeg.hpp"
#include "src/video/inject.hpp"
#include "src/video/reserve.hpp"

namespace lum::video {
namespace {

constexpr std::string_view log_target = "lumatrope::video::finalize";

bool is_pcm(AudioCodec c) { return c == AudioCodec::PcmS16le || c == AudioCodec::PcmS24le; }

}  // namespace

std::string_view ffmpeg_name(AudioCodec codec) {
  switch (codec) {
    case AudioCodec::Aac: return "aac";
    case AudioCodec::LibfdkAac: return "libfdk_aac";
    case AudioCodec::PcmS16le: return "pcm_s16le";
    case AudioCodec::PcmS24le: return "pcm_s24le";
  }
  return "aac";
}

Result<FinalizePlan> plan_finalize(const FinalizeRequest& args, const std::optional<std::filesystem::path>& audio,
                                   std::optional<float> time) {
  if (!audio) return fail("missing audio file: -a <path>");
  const AudioCodec codec = args.ac.value_or(args.ambix ? AudioCodec::PcmS24le : AudioCodec::Aac);
  if (args.ambix && !is_pcm(codec)) return fail("use a pcm codec for ambisonic audio. other codecs interpret it wrongly.");

  const auto& in = args.in_path_video;
  if (!has_file_name(in)) return failf("no file name in the video path `{}`", in.string());
  if (args.out && !has_file_name(*args.out)) return failf("no file name in the output path `{}`", args.out->string());
  std::filesystem::path out = args.out ? *args.out : append_to_file_stem(in, "_final");
  // MP4 cannot hold PCM audio here, so PCM goes into MOV (ambisonic audio is PCM).
  out.replace_extension(is_pcm(codec) ? "mov" : "mp4");
  if (!args.overwrite) out = free_file_path(out);
  // ffmpeg would read and write one file at once.
  if (same_file(out, in)) return failf("the output file is the input file: {}", in.string());

  const bool transcode = ascii_lower(in.extension().string()) != ".mp4";
  FinalizePlan plan{out, {"ffmpeg", "-loglevel", "warning", "-y", "-an", "-i", path_arg(in), "-ss",
                          seconds_arg(time.value_or(0.0f)), "-i", path_arg(*audio), "-c:v"},
                    args.inject || args.ambix};
  auto& a = plan.argv;
  if (transcode) {
    a.insert(a.end(), {args.h265 ? "libx265" : "libx264", "-crf", fmt::format("{}", args.crf), "-force_key_frames",
                       "expr:gte(t,n_forced/2)", "-bf", "2"});
  } else {
    a.push_back("copy");
  }
  a.insert(a.end(), {"-c:a", std::string(ffmpeg_name(codec))});
  if (!is_pcm(codec)) a.insert(a.end(), {"-b:a", fmt::format("{}k", args.bitrate)});
  a.insert(a.end(), {"-ar", "48000", "-use_editlist", "0", "-movflags", "+faststart", "-shortest", path_arg(out)});
  return plan;
}

Result<std::filesystem::path> finalize_video(const FinalizeRequest& args,
                                             const std::optional<std::filesystem::path>& audio,
                                             std::optional<float> time) {
  return finalize_video(args, audio, time, injector_path());
}

Result<std::filesystem::path> finalize_video(const FinalizeRequest& args,
                                             const std::optional<std::filesystem::path>& audio,
                                             std::optional<float> time, const std::filesystem::path& injector) {
  const auto plan = LUM_TRY(plan_finalize(args, audio, time));
  // A capture device (or "-") is a valid audio value for a run, but there is no file
  // of its sound to mux; ffmpeg would only fail on it.
  std::error_code ec;
  if (!std::filesystem::exists(*audio, ec))
    return std::unexpected(
        Error("missing audio file: -a <path>").caused_by(fmt::format("no file at `{}`", audio->string())));
  // ffmpeg's own messages are on the console above; the error names the step and what
  // it worked on, the command line and exit status below that.
  const bool output_existed = std::filesystem::exists(plan.output, ec);
  if (auto ran = run_command(true, plan.argv); !ran) {
    // A half-written output plays nowhere. A file that was at the name before (replaced on
    // request) is not removed: ffmpeg may have failed before it touched it.
    if (!output_existed) std::filesystem::remove(plan.output, ec);
    return std::unexpected(std::move(ran).error().context(
        fmt::format("finalizing {} with {} into {} failed", args.in_path_video.string(), audio->string(),
                    plan.output.string())));
  }
  if (!plan.inject) return plan.output;

  const InjectRequest inj{plan.output, std::nullopt, args.overwrite, args.stereo, args.ambix};
  auto injected = inject_spatial_metadata(inj, injector);
  if (!injected) {
    LUM_ERROR("{}", injected.error().joined());
    return plan.output;
  }
  if (!LUM_TRY(remove_superseded(plan.output, *injected))) return plan.output;
  return *injected;
}

}  // namespace lum::video
