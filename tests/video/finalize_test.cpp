/*
 * Covers the finalize step, which muxes a recorded video with an audio file through ffmpeg and may
 * then run a spatial-media injector on the result. plan_finalize is checked as pure command-line
 * planning: copy versus transcode, audio codec and bitrate, container, and the choice of a free
 * output name. finalize_video is then run for real in a per-test temporary directory, with a
 * "no-injector" path unless injection is under test. The helpers head, transcode and tail build
 * the expected argv in the order ffmpeg receives it.
 */
#include "src/video/finalize.hpp"

#include <gtest/gtest.h>

#include "src/util/log.hpp"
#include "src/video/ffmpeg.hpp"
#include "tests/video/injector.hpp"
#include "tests/video/media.hpp"

namespace lum::video {
namespace {

using Argv = std::vector<std::string>;

Argv concat(std::initializer_list<Argv> parts) {
  Argv out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Every planned command starts like this, -y included. In this layout argv[10] is the audio path.
Argv head(const std::string& in, const std::string& ss, const std::string& audio) {
  return {"ffmpeg", "-loglevel", "warning", "-y", "-an", "-i", in, "-ss", ss, "-i", audio, "-c:v"};
}
// The tail resamples audio to 48 kHz, writes no edit list, moves the index to the front, and stops
// at the shorter input.
const Argv tail = {"-ar", "48000", "-use_editlist", "0", "-movflags", "+faststart", "-shortest"};
Argv transcode(const std::string& codec, const std::string& crf) {
  // The expression forces a key frame whenever t reaches n_forced/2 seconds, that is at 0, 0.5, 1
  // and so on. At most 2 B-frames are used.
  return {codec, "-crf", crf, "-force_key_frames", "expr:gte(t,n_forced/2)", "-bf", "2"};
}

// Builds a request with only the input video set, so every other field keeps its default.
FinalizeRequest fin(std::filesystem::path in) {
  FinalizeRequest a;
  a.in_path_video = std::move(in);
  return a;
}
template <class F>
FinalizeRequest fin(std::filesystem::path in, F edit) {
  FinalizeRequest a = fin(std::move(in));
  edit(a);
  return a;
}

class Finalize : public test::InTempDir {};

TEST_F(Finalize, CommandLinesAndNames) {
  // This existing file makes the "name taken" case skip "taken_final.mp4" for " (1)" unless
  // overwrite is set. -y is in the argv either way.
  test::write_file("taken_final.mp4", "x");
  struct Case {
    std::string name;
    FinalizeRequest args;
    std::optional<float> time;
    Argv want;
  };
  const std::optional<float> none;
  // From the cases: an .mp4 extension (any case) copies the video, anything else is transcoded
  // with libx264 at CRF 18 unless changed. AAC at 384k is the default audio. PCM codecs drop -b:a
  // and switch the container to .mov, and ambix picks pcm_s24le. A given output keeps its stem but
  // takes the chosen container's extension. No time gives "-ss 0".
  const Case cases[] = {
      {"mp4 is copied", fin("rec.mp4"), none,
       concat({head("rec.mp4", "0", "song.wav"), {"copy", "-c:a", "aac", "-b:a", "384k"}, tail, {"rec_final.mp4"}})},
      {"upper-case MP4 is copied", fin("REC.MP4"), 30.0f,
       concat({head("REC.MP4", "30", "song.wav"), {"copy", "-c:a", "aac", "-b:a", "384k"}, tail,
               {"REC_final.mp4"}})},
      {"mkv is transcoded", fin("rec.mkv", [](auto& a) { a.crf = 20; }), 2.5f,
       concat({head("rec.mkv", "2.5", "song.wav"), transcode("libx264", "20"), {"-c:a", "aac", "-b:a", "384k"},
               tail, {"rec_final.mp4"}})},
      {"h265 when transcoding", fin("clip", [](auto& a) { a.h265 = true; }), none,
       concat({head("clip", "0", "song.wav"), transcode("libx265", "18"), {"-c:a", "aac", "-b:a", "384k"}, tail,
               {"clip_final.mp4"}})},
      {"fdk-aac with a bitrate", fin("rec.mp4", [](auto& a) { a.ac = AudioCodec::LibfdkAac; a.bitrate = 256; }), none,
       concat({head("rec.mp4", "0", "song.wav"), {"copy", "-c:a", "libfdk_aac", "-b:a", "256k"}, tail,
               {"rec_final.mp4"}})},
      {"s16 goes into mov", fin("rec.mp4", [](auto& a) { a.ac = AudioCodec::PcmS16le; }), none,
       concat({head("rec.mp4", "0", "song.wav"), {"copy", "-c:a", "pcm_s16le"}, tail, {"rec_final.mov"}})},
      {"ambix defaults to s24", fin("rec.mp4", [](auto& a) { a.ambix = true; }), none,
       concat({head("rec.mp4", "0", "song.wav"), {"copy", "-c:a", "pcm_s24le"}, tail, {"rec_final.mov"}})},
      {"output given", fin("rec.mp4", [](auto& a) { a.out = "out.mov"; }), none,
       concat({head("rec.mp4", "0", "song.wav"), {"copy", "-c:a", "aac", "-b:a", "384k"}, tail, {"out.mp4"}})},
      {"name taken", fin("taken.mp4"), none,
       concat({head("taken.mp4", "0", "song.wav"), {"copy", "-c:a", "aac", "-b:a", "384k"}, tail,
               {"taken_final (1).mp4"}})},
      {"name taken, -y", fin("taken.mp4", [](auto& a) { a.overwrite = true; }), none,
       concat({head("taken.mp4", "0", "song.wav"), {"copy", "-c:a", "aac", "-b:a", "384k"}, tail,
               {"taken_final.mp4"}})},
      {"dash names", fin("-rec.mp4"), none,
       concat({head("./-rec.mp4", "0", "song.wav"), {"copy", "-c:a", "aac", "-b:a", "384k"}, tail,
               {"./-rec_final.mp4"}})},
  };
  for (const auto& c : cases) {
    auto plan = plan_finalize(c.args, std::filesystem::path("song.wav"), c.time);
    ASSERT_TRUE(plan) << c.name << ": " << plan.error().joined();
    EXPECT_EQ(plan->argv, c.want) << c.name;
    // None of these requests sets inject, so injection here comes only from ambix.
    EXPECT_EQ(plan->inject, c.args.ambix) << c.name;
  }
  auto dash_audio = plan_finalize(fin("rec.mp4"), std::filesystem::path("-song.wav"), none);
  ASSERT_TRUE(dash_audio);
  EXPECT_EQ(dash_audio->argv[10], "./-song.wav");
  // The unary + turns each captureless lambda into a plain function pointer, so both share one
  // type and fit in one initializer list. Setting either inject or ambix must plan an injection.
  for (auto edit : {+[](FinalizeRequest& a) { a.inject = true; }, +[](FinalizeRequest& a) { a.ambix = true; }}) {
    auto plan = plan_finalize(fin("rec.mp4", edit), std::filesystem::path("song.wav"), none);
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->inject);
  }
}

TEST_F(Finalize, RefusedArguments) {
  test::write_file("rec.mp4", "x");
  struct Case {
    FinalizeRequest args;
    bool audio;
    std::string err;
    std::filesystem::path audio_value = "song.wav";
  };
  const std::string pcm = "use a pcm codec for ambisonic audio. other codecs interpret it wrongly.";
  // These are all refused with the exact joined text. Live-capture names such as "-" are refused
  // too. With -y, an output that resolves to the input is refused even through "./" and an
  // extension swap: "./rec.mov" becomes "rec.mp4".
  const Case cases[] = {
      {fin("rec.mp4"), false, "missing audio file: -a <path>"},
      // The values of live capture name no file: refused before ffmpeg runs.
      {fin("rec.mp4"), true, "missing audio file: -a <path>: no file at `-`", "-"},
      {fin("rec.mp4"), true, "missing audio file: -a <path>: no file at `Monitor of Null Output`",
       "Monitor of Null Output"},
      {fin("rec.mp4", [](auto& a) { a.ambix = true; a.ac = AudioCodec::Aac; }), true, pcm},
      {fin("rec.mp4", [](auto& a) { a.ambix = true; a.ac = AudioCodec::LibfdkAac; }), true, pcm},
      {fin("rec.mp4", [](auto& a) { a.out = "rec.mp4"; a.overwrite = true; }), true,
       "the output file is the input file: rec.mp4"},
      {fin("rec.mp4", [](auto& a) { a.out = "./rec.mov"; a.overwrite = true; }), true,
       "the output file is the input file: rec.mp4"},
      {fin("somewhere/.."), true, "no file name in the video path `somewhere/..`"},
      {fin("rec.mp4", [](auto& a) { a.out = "clips/"; }), true, "no file name in the output path `clips/`"},
  };
  for (const auto& c : cases) {
    auto r = finalize_video(c.args, c.audio ? std::optional<std::filesystem::path>(c.audio_value) : std::nullopt,
                            std::nullopt, dir() / "no-injector");
    ASSERT_FALSE(r) << c.err;
    EXPECT_EQ(r.error().joined(), c.err);
  }
  // None of the refusals touches the input file.
  EXPECT_EQ(test::read_file("rec.mp4"), "x");
  // Without -y the input's own name is never chosen.
  auto free = plan_finalize(fin("rec.mp4", [](auto& a) { a.out = "rec.mp4"; }), std::filesystem::path("s.wav"), {});
  ASSERT_TRUE(free) << free.error().joined();
  // A given output that equals the input gets " (1)" on that stem, without "_final".
  EXPECT_EQ(free->output, "rec (1).mp4");
}

// A 2-second recording and a 3-second 44.1 kHz tone.
void make_inputs() {
  test::make_mp4("rec.mp4", 2.0);
  test::make_wav("song.wav", 3.0);
}

TEST_F(Finalize, MuxesAacAt48kAndCopiesTheVideo) {
  make_inputs();
  // The 0.5 start time seeks into the audio, and the default plan copies the H.264 video at its 64
  // pixel width.
  auto r = finalize_video(fin("rec.mp4"), std::filesystem::path("song.wav"), 0.5f, dir() / "no-injector");
  ASSERT_TRUE(r) << r.error().joined();
  EXPECT_EQ(*r, "rec_final.mp4");
  EXPECT_EQ(test::probe_stream("rec_final.mp4", "a:0", "codec_name,sample_rate"),
            "codec_name=aac\nsample_rate=48000\n");
  EXPECT_EQ(test::probe_stream("rec_final.mp4", "v:0", "codec_name,width"), "codec_name=h264\nwidth=64\n");
  EXPECT_TRUE(std::filesystem::exists("rec.mp4"));  // fin never deletes its input
}

TEST_F(Finalize, PcmAudioGoesIntoAPlayableMov) {
  make_inputs();
  auto r = finalize_video(fin("rec.mp4", [](auto& a) { a.ac = AudioCodec::PcmS16le; }),
                          std::filesystem::path("song.wav"), std::nullopt, dir() / "no-injector");
  ASSERT_TRUE(r) << r.error().joined();
  EXPECT_EQ(*r, "rec_final.mov");
  EXPECT_EQ(test::probe_stream("rec_final.mov", "a:0", "codec_name,sample_rate"),
            "codec_name=pcm_s16le\nsample_rate=48000\n");
}

// The ffv1 take in .mkv is not .mp4, so the plan transcodes it and the result must be H.264.
TEST_F(Finalize, LosslessRecordingIsTranscoded) {
  test::make_wav("song.wav", 3.0);
  test::run_ok({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=1",
                "-c:v", "ffv1", (dir() / "take.mkv").string()});
  auto r = finalize_video(fin("take.mkv"), std::filesystem::path("song.wav"), std::nullopt, dir() / "no-injector");
  ASSERT_TRUE(r) << r.error().joined();
  EXPECT_EQ(*r, "take_final.mp4");
  EXPECT_EQ(test::probe_stream("take_final.mp4", "v:0", "codec_name"), "codec_name=h264\n");
}

TEST_F(Finalize, FfmpegFailureIsReturned) {
  test::make_wav("song.wav", 1.0);
  test::write_file("broken.mp4", "not a video");
  auto r = finalize_video(fin("broken.mp4"), std::filesystem::path("song.wav"), std::nullopt, dir() / "no-injector");
  ASSERT_FALSE(r);
  // The step comes first, then the command and how ffmpeg ended.
  EXPECT_EQ(r.error().text(), "finalizing broken.mp4 with song.wav into broken_final.mp4 failed");
  ASSERT_EQ(r.error().causes().size(), 2u) << r.error().joined();
  EXPECT_TRUE(r.error().causes()[0].starts_with("\"ffmpeg\" \"-loglevel\"")) << r.error().joined();
  EXPECT_EQ(r.error().causes()[1], "exit status 1");
}

// An ffmpeg that fails after it began the output leaves no unplayable file behind; an
// output that was there before it ran (-y) is not its to remove.
TEST_F(Finalize, FailedMuxingRemovesOnlyTheOutputItMade) {
  test::make_wav("song.wav", 1.0);
  test::write_file("rec.mp4", "video");
  // The stand-in writes half a file at its last argument, the output, then fails.
  const test::StandInFfmpeg ffmpeg(dir() / "bin", "for last; do :; done\nprintf half > \"$last\"\nexit 1\n");
  // On the second pass "rec_final.mp4" exists beforehand and overwrite is set. The plan reuses
  // that name, and the failed run must leave that file in place. On the first pass it must remove
  // the half-written file.
  for (const bool existed : {false, true}) {
    if (existed) test::write_file("rec_final.mp4", "before");
    auto r = finalize_video(fin("rec.mp4", [](auto& a) { a.overwrite = true; }), std::filesystem::path("song.wav"),
                            std::nullopt, dir() / "no-injector");
    ASSERT_FALSE(r);
    EXPECT_EQ(std::filesystem::exists("rec_final.mp4"), existed) << existed;
    EXPECT_TRUE(std::filesystem::exists("rec.mp4"));
  }
}

TEST_F(Finalize, InjectionAfterMuxing) {
  struct Case {
    std::string name;
    std::optional<test::InjectorKind> injector;
    std::filesystem::path result;
    bool final_kept;
  };
  // Only a working injector replaces the muxed file with the "_360" one. Writing nothing, failing
  // or being absent keeps "rec_final.mp4", still returns success, and logs an error.
  const Case cases[] = {
      {"injector works", test::InjectorKind::Copies, "rec_final_360.mp4", false},
      {"injector writes nothing", test::InjectorKind::WritesNothing, "rec_final.mp4", true},
      {"injector fails", test::InjectorKind::Fails, "rec_final.mp4", true},
      {"injector missing", std::nullopt, "rec_final.mp4", true},
  };
  make_inputs();
  for (const auto& c : cases) {
    test::TempDir tools;
    // The missing case points at a path inside the empty tools folder.
    const auto sm = c.injector ? test::make_injector(tools.path(), *c.injector) : tools / "spatialmedia" / "sm";
    std::string log;
    log::set_capture(&log);
    auto r = finalize_video(fin("rec.mp4", [](auto& a) { a.inject = true; a.stereo = StereoLayout::LeftRight; }),
                            std::filesystem::path("song.wav"), std::nullopt, sm);
    // Capture is reset before the ASSERT, so an early return never leaves the logger pointing at
    // this loop's local string.
    log::set_capture(nullptr);
    ASSERT_TRUE(r) << c.name << ": " << r.error().joined();
    EXPECT_EQ(*r, c.result) << c.name;
    EXPECT_EQ(std::filesystem::exists("rec_final.mp4"), c.final_kept) << c.name;
    EXPECT_TRUE(std::filesystem::exists("rec.mp4")) << c.name;
    if (c.final_kept) {
      EXPECT_NE(log.find("[ERROR]"), std::string::npos) << c.name << "\n" << log;
    }
    if (c.injector) {
      // The injector gets "-i", the stereo layout in its "left-right" spelling, then the muxed
      // file and the "_360" target.
      EXPECT_EQ(test::injector_args(sm), (Argv{"-i", "--stereo=left-right", "rec_final.mp4", "rec_final_360.mp4"}))
          << c.name;
    }
    // Removing both outputs keeps later cases from finding the names taken and getting " (1)"
    // names.
    std::filesystem::remove("rec_final.mp4");
    std::filesystem::remove("rec_final_360.mp4");
  }
}

}  // namespace
}  // namespace lum::video
