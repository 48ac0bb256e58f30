#pragma once
// Finalizing a recording: ffmpeg muxes the video with the audio file (48 kHz) into an
// MP4, or a MOV for PCM audio, then the 360° metadata is injected when asked.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/util/error.hpp"
#include "src/video/inject.hpp"

namespace lum::video {

enum class AudioCodec : std::uint8_t { Aac, LibfdkAac, PcmS16le, PcmS24le };
// The name ffmpeg knows the codec by: "aac", "libfdk_aac", "pcm_s16le", "pcm_s24le".
std::string_view ffmpeg_name(AudioCodec codec);

struct FinalizeRequest {
  std::filesystem::path in_path_video;
  std::uint8_t crf = 18;
  bool h265 = false;
  bool inject = false;
  std::optional<std::filesystem::path> out;  // else "_final" beside the input
  bool overwrite = false;
  StereoLayout stereo = StereoLayout::Mono;  // passed on to the injection
  bool ambix = false;
  std::optional<AudioCodec> ac;  // else PCM for ambisonic audio, AAC otherwise
  std::uint16_t bitrate = 384;   // kbit/s, for AAC
};

struct FinalizePlan {
  std::filesystem::path output;
  std::vector<std::string> argv;  // "ffmpeg" first
  bool inject = false;            // -j or -x
};

// Checks the arguments, names the output and builds the ffmpeg command line. Errors:
// "missing audio file: -a <path>", the PCM requirement of ambisonic audio, an input
// without a file name, an output that is the input itself.
Result<FinalizePlan> plan_finalize(const FinalizeRequest& args, const std::optional<std::filesystem::path>& audio,
                                   std::optional<float> time);

// Runs the plan (ffmpeg's command is printed, its messages go to the console), then
// injects metadata when asked. Returns the file that holds the result: the "_360" file
// after a successful injection (the "_final" file is then deleted, but only when the
// "_360" file is playable), else the "_final" file. A failed injection is logged, not
// returned. An audio value that names no file (a capture device) is refused before
// ffmpeg runs.
Result<std::filesystem::path> finalize_video(const FinalizeRequest& args,
                                             const std::optional<std::filesystem::path>& audio,
                                             std::optional<float> time);
// The same with the injector at a given path.
Result<std::filesystem::path> finalize_video(const FinalizeRequest& args,
                                             const std::optional<std::filesystem::path>& audio,
                                             std::optional<float> time, const std::filesystem::path& injector);

}  // namespace lum::video
