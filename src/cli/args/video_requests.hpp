#pragma once
// The finalizing and injection requests of the video module, filled from the command
// line's records. Header-only: the parser itself does not depend on the video module,
// only the callers that hand these requests over (sub-commands, the run's shut-down).
#include "src/cli/args/args.hpp"
#include "src/video/finalize.hpp"
#include "src/video/inject.hpp"

namespace lum::cli {

inline video::StereoLayout stereo_layout(StereoMode mode) {
  switch (mode) {
    case StereoMode::Mono: return video::StereoLayout::Mono;
    case StereoMode::TopBottom: return video::StereoLayout::TopBottom;
    case StereoMode::LeftRight: return video::StereoLayout::LeftRight;
    case StereoMode::RightLeft: return video::StereoLayout::RightLeft;
    case StereoMode::Anaglyph: return video::StereoLayout::Anaglyph;
  }
  return video::StereoLayout::Mono;
}

inline video::AudioCodec audio_codec(AudioCodec codec) {
  switch (codec) {
    case AudioCodec::Aac: return video::AudioCodec::Aac;
    case AudioCodec::LibfdkAac: return video::AudioCodec::LibfdkAac;
    case AudioCodec::PcmS16le: return video::AudioCodec::PcmS16le;
    case AudioCodec::PcmS24le: return video::AudioCodec::PcmS24le;
  }
  return video::AudioCodec::Aac;
}

inline video::InjectRequest inject_request(const InjectArgs& a) {
  return {a.in_path_video, a.m_out_path_video, a.overwrite, stereo_layout(a.stereo), a.ambix};
}

inline video::FinalizeRequest finalize_request(const FinalizeArgs& a) {
  video::FinalizeRequest r;
  r.in_path_video = a.in_path_video;
  r.crf = a.crf;
  r.h265 = a.h265;
  r.inject = a.inject;
  r.out = a.out;
  r.overwrite = a.overwrite;
  r.stereo = stereo_layout(a.stereo);
  r.ambix = a.ambix;
  if (a.ac) r.ac = audio_codec(*a.ac);
  r.bitrate = a.bitrate;
  return r;
}

}  // namespace lum::cli
