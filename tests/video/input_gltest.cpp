// Camera and video-file inputs on a real context: the texture follows the reader, a
// video file one frame per update from its start position, at its probed or given size.
#include "src/video/input.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "src/util/log.hpp"
#include "src/video/ffmpeg.hpp"
#include "tests/support/gl/headless_gl.hpp"
#include "tests/support/unreadable_files.hpp"
#include "tests/video/media.hpp"

namespace lum::video {
namespace {

class VideoInputTest : public test::GlTest {
 protected:
  void SetUp() override {
    test::GlTest::SetUp();
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    setenv("LUM_LOG", "info", 1);
    log::init_logging();
    log::set_capture(&log_);
    test::make_counter_clip("clip.mkv", 8, 4, 10);
  }
  void TearDown() override {
    log::set_capture(nullptr);
    std::filesystem::current_path(old_);
    test::GlTest::TearDown();
  }

  // The frame number a counter clip's frame left in the texture.
  static int shown(const VideoInput& input) {
    return static_cast<int>(test::read_texture(input.texture()).at(0, 0)[0] * 255.f / 16.f + 0.5f);
  }

  test::TempDir dir_;
  std::filesystem::path old_;
  std::string log_;  // read only once the inputs have been dropped
  const std::atomic<bool> stop_ = false;  // never set: waits run to their end
};

TEST_F(VideoInputTest, VideoFileAdvancesOneFramePerUpdateFromItsStart) {
  {
    // ss 0.1 plus a run offset of 0.2: the clip's frame 3 comes first.
    VideoInput input = LUM_ASSERT_OK(open_video_file_input("clip.mkv", std::nullopt, 0.1f, 10, 0.2f));
    EXPECT_EQ(input.texture().width(), 8u);
    EXPECT_EQ(input.texture().height(), 4u);
    EXPECT_EQ(input.label(), "input: clip.mkv");
    std::vector<int> seen;
    for (int i = 0; i < 8; ++i) {
      input.update(stop_);
      seen.push_back(shown(input));
    }
    EXPECT_EQ(seen, (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 0}));

    // A given size scales the video; no ffprobe is needed.
    VideoInput scaled = LUM_ASSERT_OK(open_video_file_input("clip.mkv", std::array<std::uint32_t, 2>{4, 2}, 0, 10, {}));
    scaled.update(stop_);
    EXPECT_EQ(scaled.texture().width(), 4u);
    EXPECT_EQ(shown(scaled), 0);
  }
  EXPECT_EQ(log_.find("[ERROR]"), std::string::npos) << log_;
}

// Each refusal keeps its own text and says beneath it what the path is or holds.
TEST_F(VideoInputTest, RefusedFilesNameThePathAndWhatIsWrong) {
  test::write_file("notes.txt", "not a video");
  std::filesystem::create_directory("folder.mp4");
  test::plant_unreadable(test::Unreadable::Fifo, "fifo.mp4");  // no writer ever comes
  std::filesystem::create_symlink("/dev/null", "device.mp4");
  test::make_empty_wav("empty.wav");
  test::make_wav("tone.wav", 0.5);
  const auto video = [](std::filesystem::path p) {
    return [p] {
      auto r = open_video_file_input(p, std::nullopt, 0, 30, {});
      return r ? Error("opened") : r.error();
    };
  };
  const auto audio_length = [](std::filesystem::path p) {
    return [p] {
      auto r = audio_file_len_sec(p);
      return r ? Error("measured") : r.error();
    };
  };
  struct Case {
    std::function<Error()> attempt;
    std::vector<std::string> chain;
  };
  const Case cases[] = {
      {video("missing.mp4"), {"video file not found", "missing.mp4: No such file or directory"}},
      {video("folder.mp4"), {"video file not found", "folder.mp4 is a folder, not a video file"}},
      {video("fifo.mp4"), {"video file not found", "fifo.mp4 is a FIFO, not a video file"}},
      {video("device.mp4"), {"video file not found", "device.mp4 is a device, not a video file"}},
      {video("tone.wav"), {"size must have format WxH", "tone.wav: the file has no video stream"}},
      {video("notes.txt"), {"ffprobe", "notes.txt: Invalid data found when processing input"}},
      {audio_length("empty.wav"),
       {"audio_file_len_sec", "empty.wav: the file holds no sound (ffprobe gives its duration as N/A)"}},
      {audio_length("notes.txt"), {"ffprobe not found", "notes.txt: Invalid data found when processing input"}},
  };
  for (const Case& c : cases) {
    const Error e = c.attempt();
    EXPECT_EQ(e.chain(), c.chain) << e.joined();
  }
  const auto zero = open_video_file_input("clip.mkv", std::array<std::uint32_t, 2>{0, 4}, 0, 30, {});
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error().text(), "the texture of input: clip.mkv");
}

// A video that ends (here: ffmpeg without a loop) keeps its last frame, says so once,
// and never makes the update wait.
TEST_F(VideoInputTest, EndedVideoKeepsItsLastFrame) {
  {
    ReaderSetup setup{8, 4, true,
                    std::vector<std::string>{"ffmpeg", "-loglevel", "error", "-nostdin", "-i", "clip.mkv", "-f",
                                             "rawvideo", "-pix_fmt", "rgb24", "-"},
                    "input: once", std::nullopt};
    VideoInput input = LUM_ASSERT_OK(VideoInput::open(std::move(setup)));
    for (int i = 0; i < 13; ++i) input.update(stop_);
    EXPECT_EQ(shown(input), 9);
  }
  const std::string told = "input: once has ended; its texture keeps the last frame";
  const auto first = log_.find(told);
  ASSERT_NE(first, std::string::npos) << log_;
  EXPECT_EQ(log_.find(told, first + told.size()), std::string::npos) << log_;
}

TEST_F(VideoInputTest, MissingCameraGivesAnInputWithoutFrames) {
  {
    VideoInput cam = LUM_ASSERT_OK(open_camera_input({"No Such Camera", 8, 4, 30, 0, false}, 30));
    EXPECT_EQ(cam.label(), "input: No Such Camera");
    EXPECT_EQ(cam.texture().width(), 8u);
    cam.update(stop_);
  }
  EXPECT_NE(log_.find("input: No Such Camera ended: no camera named `No Such Camera` with index 0"), std::string::npos)
      << log_;
}

}  // namespace
}  // namespace lum::video
