/*
 * Covers the argument builders for ffmpeg and ffprobe, the parser for ffprobe's "WxH" output, and
 * the probing functions run against small media files generated in a temporary directory. The
 * builder tests are pure string checks. The FfprobeFiles tests run the real ffprobe in a per-test
 * temporary working directory, so relative names such as "-tone.wav" resolve there.
 */
#include "src/video/ffmpeg.hpp"

#include <gtest/gtest.h>

#include "tests/video/media.hpp"

namespace lum::video {
namespace {

// Only a relative path whose first component begins with '-' gets "./". A dash in a later
// component or in an absolute path stays as it is. "-" alone becomes "./-".
TEST(FfmpegArgs, PathsThatLookLikeOptionsGetADotSlash) {
  struct Case {
    std::filesystem::path in;
    std::string want;
  };
  const Case cases[] = {
      {"-clip.mp4", "./-clip.mp4"},
      {"-dir/clip.mp4", "./-dir/clip.mp4"},
      {"clip.mp4", "clip.mp4"},
      {"dir/-clip.mp4", "dir/-clip.mp4"},
      {"/tmp/-clip.mp4", "/tmp/-clip.mp4"},
      {"-", "./-"},
  };
  for (const auto& c : cases) EXPECT_EQ(path_arg(c.in), c.want) << c.in;
}

// Seconds are written as the shortest decimal that still gives back the float, never in exponent
// form. So 1e10f prints all its digits, and 1/3f needs eight digits, "0.33333334".
TEST(FfmpegArgs, SecondsInShortestPlainDecimal) {
  struct Case {
    float in;
    std::string want;
  };
  const Case cases[] = {
      {0.0f, "0"}, {2.5f, "2.5"}, {12.5f, "12.5"}, {30.0f, "30"}, {0.1f, "0.1"},
      {1e-5f, "0.00001"}, {1e10f, "10000000000"}, {1.0f / 3.0f, "0.33333334"},
  };
  for (const auto& c : cases) EXPECT_EQ(seconds_arg(c.in), c.want);
}

TEST(FfmpegArgs, DebugForms) {
  // The list form quotes every argument and escapes quotes and backslashes. The command form
  // quotes each argument and joins them with blanks.
  EXPECT_EQ(debug_list({"-y", "a \"b\"", "c\\d"}), R"(["-y", "a \"b\"", "c\\d"])");
  EXPECT_EQ(debug_list({}), "[]");
  EXPECT_EQ(debug_command({"ffmpeg", "-i", "my file.mp4"}), R"("ffmpeg" "-i" "my file.mp4")");
}

TEST(FfprobeArgs, CommandLines) {
  // The duration probe prints just the value without key or wrapper, and the dash-led audio path
  // gets "./" like ffmpeg paths do.
  EXPECT_EQ(duration_probe_argv("-song.wav"),
            (std::vector<std::string>{"ffprobe", "-v", "quiet", "-show_entries", "format=duration", "-of",
                                      "default=noprint_wrappers=1:nokey=1", "./-song.wav"}));
  EXPECT_EQ(video_size_probe_argv("v.mp4"),
            (std::vector<std::string>{"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                      "stream=width,height", "-of", "csv=s=x:p=0", "v.mp4"}));
}

TEST(FfprobeVideoSize, ParsesWidthByHeight) {
  struct Case {
    std::string in;
    std::uint32_t w = 0, h = 0;
    std::string err;  // joined error chain when it fails
  };
  // Only the first line is read, with CR/LF trimmed. Trailing empty "x" fields are tolerated, but
  // a non-empty third field or an empty middle field is a format error. 4294967296 is 2^32, one
  // past the uint32_t range, so the height fails.
  const Case cases[] = {
      {"1920x1080", 1920, 1080, ""},
      {"1920x1080\n", 1920, 1080, ""},
      {"1920x1080\r\n", 1920, 1080, ""},
      {"+64x+48", 64, 48, ""},
      {"1920x1080x1", 0, 0, "size must have format WxH"},
      {"", 0, 0, "size must have format WxH"},
      {"1920", 0, 0, "size must have format WxH"},
      {"x1080", 0, 0, "width: cannot parse integer from empty string"},
      {"19a0x1080", 0, 0, "width: invalid digit found in string"},
      {"1920x", 0, 0, "size must have format WxH"},
      // Rotation metadata adds empty fields; further lines (more streams) are not read.
      {"320x240x\n", 320, 240, ""},
      {"320x240xx", 320, 240, ""},
      {"640x360\n1920x1080\n", 640, 360, ""},
      {"x\n", 0, 0, "size must have format WxH"},
      {"1920xx1080", 0, 0, "size must have format WxH"},
      {"1920x4294967296", 0, 0, "height: number too large to fit in target type"},
  };
  for (const auto& c : cases) {
    auto r = parse_video_size(c.in);
    if (c.err.empty()) {
      ASSERT_TRUE(r) << c.in << ": " << r.error().joined();
      EXPECT_EQ(*r, std::pair(c.w, c.h)) << c.in;
    } else {
      ASSERT_FALSE(r) << c.in;
      EXPECT_EQ(r.error().joined(), c.err) << c.in;
    }
  }
}

class FfprobeFiles : public test::InTempDir {};

TEST_F(FfprobeFiles, ProbesRealFiles) {
  // The dash-led name checks that the path guard applies end to end when ffprobe actually runs.
  test::make_wav("-tone.wav", 1.5);
  auto len = audio_file_len_sec("-tone.wav");
  ASSERT_TRUE(len) << len.error().joined();
  EXPECT_NEAR(*len, 1.5f, 0.01f);

  test::make_mp4("clip.mp4", 1.0);
  auto size = probe_video_size("clip.mp4");
  ASSERT_TRUE(size) << size.error().joined();
  EXPECT_EQ(*size, std::pair(64u, 48u));
  EXPECT_TRUE(has_playable_duration("clip.mp4"));
}

TEST_F(FfprobeFiles, FailuresAndTheirTexts) {
  auto missing = audio_file_len_sec("nothing.wav");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "audio file doesn't exist: nothing.wav");

  test::write_file("junk.wav", "not audio at all");
  auto junk = audio_file_len_sec("junk.wav");
  ASSERT_FALSE(junk);
  // Each failing probe has a fixed error text, checked exactly here.
  EXPECT_EQ(junk.error().text(), "ffprobe not found");

  auto no_video = probe_video_size("junk.wav");
  ASSERT_FALSE(no_video);
  EXPECT_EQ(no_video.error().text(), "ffprobe");

  EXPECT_FALSE(has_playable_duration("junk.wav"));
  EXPECT_FALSE(has_playable_duration("absent.mp4"));
  // A directory named like a video must not count as having a playable duration.
  std::filesystem::create_directory("folder.mp4");
  EXPECT_FALSE(has_playable_duration("folder.mp4"));
}

}  // namespace
}  // namespace lum::video
