/*
 * Tests the recorder. recorder_args turns RecordingSettings into the ffmpeg command line, and
 * recording_name picks the file extension from the codec. pack_rgb narrows four-byte pixels to
 * rgb24. FfmpegOutput runs ffmpeg, takes frames through write_frame and closes the file with
 * finish. The FfmpegOutput tests run inside an InTempDir fixture, so rec.mp4 and ffmpeg.log land
 * in a fresh folder. The recorded files are then read back with ffmpeg and ffprobe to check the
 * codec, pixel format, frame count, orientation, key frames and audio.
 */
#include "src/video/output.hpp"

#include <dirent.h>
#include <signal.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "src/util/log.hpp"
#include "src/video/ffmpeg.hpp"
#include "tests/video/media.hpp"

namespace lum::video {
namespace {

using Args = std::vector<std::string>;

// Joins argument groups in the given order, so each wanted command line reads as the sections
// recorder_args produces.
Args concat(std::initializer_list<Args> parts) {
  Args out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Input side shared by every case: raw rgb24 frames on stdin at 1920x1080 and 30 fps, matching
// `base`. The size lands at index 8 and the rate at index 12, which the check after the case loop
// relies on.
const Args raw_input = {"-loglevel", "warning", "-y", "-f", "rawvideo", "-vcodec", "rawvideo", "-s", "1920x1080",
                        "-pix_fmt", "rgb24", "-r", "30", "-i", "-"};
// Lossless encoder arguments. They take no crf, and h265 has no effect on them, as the "lossless
// without audio" case shows.
const Args ffv1 = {"-c:v", "ffv1", "-level", "3", "-threads", "8", "-coder", "1", "-context", "1",
                   "-g", "1", "-slices", "24", "-slicecrc", "1"};
// Lossy encoder tail. The expression forces a key frame every half second, so at 10 fps frames 0,
// 5, 10 and 15 are key frames.
Args lossy(const std::string& codec, const std::string& crf) {
  return {"-pix_fmt", "yuv420p", "-c:v", codec, "-crf", crf, "-force_key_frames", "expr:gte(t,n_forced/2)",
          "-bf", "2"};
}

TEST(RecorderArgs, CommandLines) {
  struct Case {
    std::string name;
    RecordingSettings s;
    std::filesystem::path out;
    Args want;
  };
  // 1920x1080 at 30 fps with crf 18 and no audio, matching raw_input and lossy("libx264", "18").
  RecordingSettings base{1920, 1080, 30, 18, false, false, std::nullopt, std::nullopt};
  // Copies base and applies one change, so each case states only what differs.
  auto with = [&](auto f) {
    RecordingSettings s = base;
    f(s);
    return s;
  };
  // Audio goes in only when lossless is set. A WAV name, in any letter case, is encoded to flac,
  // while mp3 is copied. -ss appears whenever a time is given, including 0 written as "0". Paths
  // that start with "-" get a "./" prefix so ffmpeg does not read them as options.
  const Case cases[] = {
      {"h264", base, "rec.mp4", concat({raw_input, {"-an", "-vf", "vflip"}, lossy("libx264", "18"), {"rec.mp4"}})},
      {"h265 crf 23", with([](auto& s) { s.h265 = true; s.crf = 23; }), "rec.mp4",
       concat({raw_input, {"-an", "-vf", "vflip"}, lossy("libx265", "23"), {"rec.mp4"}})},
      {"audio ignored without lossless", with([](auto& s) { s.audio = "song.wav"; s.time = 12.5f; }), "rec.mp4",
       concat({raw_input, {"-an", "-vf", "vflip"}, lossy("libx264", "18"), {"rec.mp4"}})},
      {"lossless without audio", with([](auto& s) { s.lossless = true; s.h265 = true; }), "rec.mkv",
       concat({raw_input, {"-an", "-vf", "vflip"}, ffv1, {"rec.mkv"}})},
      {"lossless, WAV upper case, offset",
       with([](auto& s) { s.lossless = true; s.audio = "song.WAV"; s.time = 12.5f; }), "rec.mkv",
       concat({raw_input, {"-ss", "12.5", "-i", "song.WAV", "-c:a", "flac", "-vf", "vflip"}, ffv1, {"rec.mkv"}})},
      {"lossless, mp3 copied, no offset", with([](auto& s) { s.lossless = true; s.audio = "song.mp3"; }), "rec.mkv",
       concat({raw_input, {"-i", "song.mp3", "-c:a", "copy", "-vf", "vflip"}, ffv1, {"rec.mkv"}})},
      {"dash paths", with([](auto& s) { s.lossless = true; s.audio = "-song.wav"; s.time = 0.0f; }), "-rec.mkv",
       concat({raw_input, {"-ss", "0", "-i", "./-song.wav", "-c:a", "flac", "-vf", "vflip"}, ffv1, {"./-rec.mkv"}})},
  };
  for (const auto& c : cases) EXPECT_EQ(recorder_args(c.s, c.out), c.want) << c.name;

  // A smaller size and rate must reach the -s and -r values: 640x360 at index 8 and 60 at index
  // 12.
  RecordingSettings small = with([](auto& s) { s.width = 640; s.height = 360; s.fps = 60; });
  const Args got = recorder_args(small, "a.mp4");
  EXPECT_EQ(got[8], "640x360");
  EXPECT_EQ(got[12], "60");
}

// Only the last extension is swapped, or one is added: lossy gives .mp4, lossless gives .mkv, and
// a/b.c.mp4 keeps its folder and its ".c".
TEST(RecorderNaming, ExtensionFollowsTheCodec) {
  struct Case {
    std::filesystem::path wanted;
    bool lossless;
    std::filesystem::path want;
  };
  const Case cases[] = {
      {"out.mov", false, "out.mp4"}, {"out.mov", true, "out.mkv"},     {"clip", false, "clip.mp4"},
      {"a/b.c.mp4", true, "a/b.c.mkv"}, {"rec.mp4", false, "rec.mp4"},
  };
  for (const auto& c : cases) EXPECT_EQ(recording_name(c.wanted, c.lossless), c.want) << c.wanted;
}

class Recorder : public test::InTempDir {};

constexpr unsigned W = 64, H = 48;

// Small recordings with crf 18, h264 and no audio. Only the output name, the lossless flag and the
// rate vary.
Result<FfmpegOutput> start_small(const std::filesystem::path& out, bool lossless, std::uint16_t fps = 10) {
  return FfmpegOutput::create(W, H, fps, 18, false, out, false, lossless, std::nullopt, std::nullopt);
}

// Decodes a video to rgb24 frames, top row first.
std::vector<std::vector<std::uint8_t>> decode_frames(const std::filesystem::path& p) {
  // ffmpeg writes the decoded rgb24 frames back to back on stdout.
  const std::string raw = test::run_ok({"ffmpeg", "-loglevel", "error", "-i", p.string(), "-f", "rawvideo",
                                        "-pix_fmt", "rgb24", "-"});
  // One 64x48 frame is 64*48*3 = 9216 bytes.
  const std::size_t size = std::size_t{W} * H * 3;
  EXPECT_EQ(raw.size() % size, 0u);
  std::vector<std::vector<std::uint8_t>> frames;
  // A trailing partial chunk is dropped; the modulo check above already reports it.
  for (std::size_t off = 0; off + size <= raw.size(); off += size)
    frames.emplace_back(raw.begin() + off, raw.begin() + off + size);
  return frames;
}

// An rgb24 frame as four-byte pixels in `layout`, with a fourth byte that must not show.
FrameBuffer four_byte(const std::vector<std::uint8_t>& rgb, FrameLayout layout) {
  // The fourth byte is 0x5a, so it shows up in any output that fails to drop it.
  FrameBuffer out;
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    // Bgra puts blue first: rgb {1,2,3} becomes {3,2,1,0x5a}.
    if (layout == FrameLayout::Bgra)
      out.insert(out.end(), {rgb[i + 2], rgb[i + 1], rgb[i], 0x5a});
    else
      out.insert(out.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 0x5a});
  }
  return out;
}

TEST(FrameLayouts, PackingKeepsRgbInOrder) {
  // Four pixels, the last with values near 255.
  const std::vector<std::uint8_t> rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 250, 251, 252};
  for (const FrameLayout layout : {FrameLayout::Rgba, FrameLayout::Bgra})
    for (std::size_t pixels = 1; pixels <= 4; ++pixels) {  // the last pixel is packed apart
      const std::vector<std::uint8_t> want(rgb.begin(), rgb.begin() + pixels * 3);
      const FrameBuffer in = four_byte(want, layout);
      std::vector<std::uint8_t> out(pixels * 3, 0);
      // out is sized to exactly pixels*3 and zeroed, so any byte pack_rgb misses stays 0 and fails
      // the comparison.
      pack_rgb(in, layout, out);
      EXPECT_EQ(out, want) << pixels << " pixels, " << (layout == FrameLayout::Bgra ? "bgra" : "rgba");
    }
}

TEST_F(Recorder, LosslessKeepsOrderOrientationAndEveryFrame) {
  // take.mp4 is asked for, but a lossless recording is named take.mkv.
  auto rec = start_small("take.mp4", true);
  ASSERT_TRUE(rec) << rec.error().joined();
  EXPECT_EQ(rec->path(), "take.mkv");
  constexpr unsigned n = 23;  // more than the queue holds
  for (unsigned i = 0; i < n; ++i) {
    const auto f = test::make_frame(W, H, i);
    // Cycles through the four input forms: a span, an owned vector, and Rgba and Bgra buffers with
    // their size given.
    switch (i % 4) {
      case 0: ASSERT_TRUE(rec->write_frame(std::span<const std::uint8_t>(f))); break;
      case 1: ASSERT_TRUE(rec->write_frame(test::make_frame(W, H, i))); break;
      // Four-byte frames as the read-back gives them; the writer drops the fourth byte.
      case 2: ASSERT_TRUE(rec->write_frame(four_byte(f, FrameLayout::Rgba), W, H, FrameLayout::Rgba)); break;
      case 3: ASSERT_TRUE(rec->write_frame(four_byte(f, FrameLayout::Bgra), W, H, FrameLayout::Bgra)); break;
    }
  }
  // frames_sent counts the frames accepted so far, before finish.
  EXPECT_EQ(rec->frames_sent(), n);
  auto done = std::move(*rec).finish();
  ASSERT_TRUE(done) << done.error().joined();
  EXPECT_EQ(done->frames, n);
  EXPECT_EQ(done->path, "take.mkv");

  // ffv1 is lossless, so the frame count and the decoded bytes can be compared exactly.
  EXPECT_EQ(test::probe_stream("take.mkv", "v:0", "codec_name,width,height,nb_read_frames", true),
            "codec_name=ffv1\nwidth=64\nheight=48\nnb_read_frames=23\n");
  const auto frames = decode_frames("take.mkv");
  ASSERT_EQ(frames.size(), n);
  // Offset of the bottom row's first pixel: (48-1)*64*3 = 9024.
  const std::size_t last_row = std::size_t{H - 1} * W * 3;
  for (unsigned i = 0; i < n; ++i) {
    const auto c = test::frame_colour(i);
    // Decoded frames start at the top row: the coloured half comes first.
    EXPECT_EQ((std::array{frames[i][0], frames[i][1], frames[i][2]}), c) << "frame " << i;
    EXPECT_EQ((std::array{frames[i][last_row], frames[i][last_row + 1], frames[i][last_row + 2]}),
              (std::array<std::uint8_t, 3>{0, 0, 0}))
        << "frame " << i;
  }
  EXPECT_TRUE(std::filesystem::exists("ffmpeg.log"));
}

TEST_F(Recorder, H264IsYuv420WithAKeyFrameEveryHalfSecond) {
  std::string log;
  // Log lines from start through finish go into `log`, so they can be compared as exact text.
  log::set_capture(&log);
  auto rec = start_small("rec.mp4", false, 10);
  ASSERT_TRUE(rec) << rec.error().joined();
  for (unsigned i = 0; i < 20; ++i) ASSERT_TRUE(rec->write_frame(test::make_frame(W, H, i)));
  auto done = std::move(*rec).finish();
  log::set_capture(nullptr);
  ASSERT_TRUE(done) << done.error().joined();
  // Exactly two info lines: the command from recorder_args for the same settings, then the
  // termination of rec.mp4.
  EXPECT_EQ(log, "[INFO ] ffmpeg: " + debug_list(recorder_args({W, H, 10, 18, false, false, std::nullopt, std::nullopt}, "rec.mp4")) +
                     "\n[INFO ] terminating output: rec.mp4\n");
  EXPECT_EQ(done->frames, 20u);
  EXPECT_EQ(test::probe_stream("rec.mp4", "v:0", "codec_name,pix_fmt,nb_read_frames", true),
            "codec_name=h264\npix_fmt=yuv420p\nnb_read_frames=20\n");
  // Empty output means the file has no audio stream.
  EXPECT_EQ(test::probe_stream("rec.mp4", "a", "codec_name"), "");  // no audio stream

  // ffprobe prints one key_frame flag per line, 1 for a key frame.
  const std::string keys = test::run_ok({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                         "frame=key_frame", "-of", "csv=p=0", "rec.mp4"});
  std::istringstream lines(keys);
  std::vector<std::string> flags;
  // The first frame's line may carry side data after a comma, and an empty line.
  for (std::string l; std::getline(lines, l);)
    if (!l.empty()) flags.push_back(l.substr(0, 1));
  // 20 frames at 10 fps last 2 s; the forced key frames at t = 0, 0.5, 1 and 1.5 are frames 0, 5,
  // 10 and 15.
  ASSERT_EQ(flags.size(), 20u);
  for (unsigned i : {0u, 5u, 10u, 15u}) EXPECT_EQ(flags[i], "1") << "frame " << i << " at 10 fps";
}

TEST_F(Recorder, H265WritesHevc) {
  // crf 28 with the h265 flag set; the rest matches start_small.
  auto rec = FfmpegOutput::create(W, H, 10, 28, true, "rec.mp4", false, false, std::nullopt, std::nullopt);
  ASSERT_TRUE(rec) << rec.error().joined();
  for (unsigned i = 0; i < 6; ++i) ASSERT_TRUE(rec->write_frame(test::make_frame(W, H, i)));
  auto done = std::move(*rec).finish();
  ASSERT_TRUE(done) << done.error().joined();
  EXPECT_EQ(test::probe_stream("rec.mp4", "v:0", "codec_name,pix_fmt,nb_read_frames", true),
            "codec_name=hevc\npix_fmt=yuv420p\nnb_read_frames=6\n");
}

TEST_F(Recorder, LosslessTakesTheAudioFileIn) {
  test::make_wav("song.wav", 3.0);
  // No extension is given and lossless is set, so the file becomes take.mkv; the audio starts 1 s
  // into the 3 s WAV.
  auto rec = FfmpegOutput::create(W, H, 10, 18, false, "take", false, true, std::filesystem::path("song.wav"), 1.0f);
  ASSERT_TRUE(rec) << rec.error().joined();
  for (unsigned i = 0; i < 10; ++i) ASSERT_TRUE(rec->write_frame(test::make_frame(W, H, i)));
  auto done = std::move(*rec).finish();
  ASSERT_TRUE(done) << done.error().joined();
  EXPECT_EQ(done->path, "take.mkv");
  // The WAV input is encoded to flac, as recorder_args builds it for lossless.
  EXPECT_EQ(test::probe_stream("take.mkv", "a:0", "codec_name"), "codec_name=flac\n");
}

TEST_F(Recorder, NamesAreFreeAndFoldersMade) {
  // An existing file that the recorder must not touch.
  test::write_file("out.mp4", "older");
  // -y never lets a recording replace a file.
  auto rec = FfmpegOutput::create(W, H, 10, 18, false, "out.mov", true, false, std::nullopt, std::nullopt);
  ASSERT_TRUE(rec) << rec.error().joined();
  // out.mov becomes out.mp4, which is taken, so the first free name "out (1).mp4" is used.
  EXPECT_EQ(rec->path(), "out (1).mp4");
  // The missing folders clips and deeper are created.
  auto nested = start_small("clips/deeper/a.mp4", false);
  ASSERT_TRUE(nested) << nested.error().joined();
  EXPECT_EQ(nested->path(), "clips/deeper/a.mp4");
  // Two recorders started together get two files.
  auto second = start_small("clips/deeper/a.mp4", false);
  ASSERT_TRUE(second) << second.error().joined();
  EXPECT_EQ(second->path(), "clips/deeper/a (1).mp4");
  for (auto* r : {&*rec, &*nested, &*second}) ASSERT_TRUE(r->write_frame(test::make_frame(W, H, 1)));
  for (auto* r : {&*rec, &*nested, &*second}) {
    auto done = std::move(*r).finish();
    ASSERT_TRUE(done) << done.error().joined();
    EXPECT_TRUE(has_playable_duration(done->path)) << done->path;
  }
  // The existing file still holds its old contents after all three recordings finish.
  EXPECT_EQ(test::read_file("out.mp4"), "older");
}

}  // namespace
}  // namespace lum::video
