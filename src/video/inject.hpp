#pragma once
// 360°, stereo and spatial-audio metadata, written by the outside injector program
// kept at <exe_dir>/spatialmedia/sm.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "src/util/error.hpp"

namespace lum::video {

// How a 360° picture holds the two eyes. The injector marks top-bottom and left-right;
// the other layouts are injected as mono.
enum class StereoLayout : std::uint8_t { Mono, TopBottom, LeftRight, RightLeft, Anaglyph };

struct InjectRequest {
  std::filesystem::path in_path_video;
  std::optional<std::filesystem::path> m_out_path_video;  // else "_360" beside the input
  bool overwrite = false;
  StereoLayout stereo = StereoLayout::Mono;
  bool ambix = false;  // first-order ambisonic audio
};

// <folder of the executable>/spatialmedia/sm
std::filesystem::path injector_path();

struct InjectionPlan {
  std::filesystem::path output;
  std::vector<std::string> argv;  // the injector first
};

// Chooses the output name ("_360" beside the input unless given; a free numbered name
// when it exists and overwriting is off), logs the start, checks that the injector is
// there and builds its command line. Refuses an input without a file name and an output
// that is the input itself.
Result<InjectionPlan> plan_injection(const InjectRequest& args, const std::filesystem::path& injector);

// Runs the injector found at injector_path(); returns the file it wrote.
Result<std::filesystem::path> inject_spatial_metadata(const InjectRequest& args);
// The same with the injector at a given path.
Result<std::filesystem::path> inject_spatial_metadata(const InjectRequest& args,
                                                      const std::filesystem::path& injector);

// Deletes `old_file` once `replacement` has taken its place: only when the replacement
// exists and ffprobe reads a duration above zero from it. Otherwise keeps it, logs why
// and returns false. An error only when the deletion itself fails.
Result<bool> remove_superseded(const std::filesystem::path& old_file, const std::filesystem::path& replacement);

}  // namespace lum::video
