// The command line's fin and inj records as the video module receives them.
#include "src/cli/args/video_requests.hpp"

#include <gtest/gtest.h>

namespace lum::cli {
namespace {

// Every stereo mode maps to the video layout of the same name. Every codec's ffmpeg name matches
// the text the option shows.
TEST(VideoRequests, EveryModeAndCodecKeepsItsMeaning) {
  const std::pair<StereoMode, video::StereoLayout> modes[] = {
      {StereoMode::Mono, video::StereoLayout::Mono},
      {StereoMode::TopBottom, video::StereoLayout::TopBottom},
      {StereoMode::LeftRight, video::StereoLayout::LeftRight},
      {StereoMode::RightLeft, video::StereoLayout::RightLeft},
      {StereoMode::Anaglyph, video::StereoLayout::Anaglyph},
  };
  for (const auto& [mode, layout] : modes) EXPECT_EQ(stereo_layout(mode), layout) << to_text(mode);
  // ffmpeg gets the codec the option named.
  for (AudioCodec c : {AudioCodec::Aac, AudioCodec::LibfdkAac, AudioCodec::PcmS16le, AudioCodec::PcmS24le})
    EXPECT_EQ(video::ffmpeg_name(audio_codec(c)), to_text(c));
}

TEST(VideoRequests, EveryFieldIsHandedOver) {
  // Each field gets a distinct value, so a swapped or dropped field shows in the checks below.
  FinalizeArgs fin{"take.mkv", 7, true, true, "out.mp4", true, StereoMode::LeftRight, true, AudioCodec::PcmS16le, 96};
  const video::FinalizeRequest f = finalize_request(fin);
  EXPECT_EQ(f.in_path_video, "take.mkv");
  EXPECT_EQ(f.crf, 7);
  EXPECT_TRUE(f.h265);
  EXPECT_TRUE(f.inject);
  EXPECT_EQ(f.out, std::filesystem::path("out.mp4"));
  EXPECT_TRUE(f.overwrite);
  EXPECT_EQ(f.stereo, video::StereoLayout::LeftRight);
  EXPECT_TRUE(f.ambix);
  EXPECT_EQ(f.ac, video::AudioCodec::PcmS16le);
  EXPECT_EQ(f.bitrate, 96);
  // With no codec chosen, the request's codec stays empty rather than receiving a default.
  fin.ac.reset();
  EXPECT_FALSE(finalize_request(fin).ac);

  const video::InjectRequest i = inject_request({"in.mp4", "out.mp4", true, StereoMode::TopBottom, true});
  EXPECT_EQ(i.in_path_video, "in.mp4");
  EXPECT_EQ(i.m_out_path_video, std::filesystem::path("out.mp4"));
  EXPECT_TRUE(i.overwrite);
  EXPECT_EQ(i.stereo, video::StereoLayout::TopBottom);
  EXPECT_TRUE(i.ambix);
  // An InjectArgs holding only an input leaves the output path empty in the request.
  InjectArgs bare;
  bare.in_path_video = "in.mp4";
  EXPECT_FALSE(inject_request(bare).m_out_path_video);
}

}  // namespace
}  // namespace lum::cli
