// The reader of camera and video-file inputs, on real ffmpeg children: lockstep
// delivery of a looping clip, a camera stand-in that never makes the taker wait, and
// readers that end or are ended while blocked.
#include "src/video/input_reader.hpp"

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "src/util/log.hpp"
#include "src/video/input_commands.hpp"
#include "tests/video/media.hpp"

namespace lum::video {
namespace {

using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

// ffmpeg generating frames as fast as it can, frame n with red n % 256 and green n / 256.
Strings counting_camera(unsigned width, unsigned height, unsigned frames = 0, unsigned rate = 1000) {
  Strings argv = {"ffmpeg", "-loglevel", "error", "-nostdin", "-f", "lavfi", "-i",
                  "nullsrc=s=" + std::to_string(width) + "x" + std::to_string(height) + ":r=" + std::to_string(rate) +
                      ",format=gbrp,geq=r='mod(N,256)':g='mod(floor(N/256),256)':b=0"};
  if (frames > 0) argv.insert(argv.end(), {"-frames:v", std::to_string(frames)});
  argv.insert(argv.end(), {"-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  return argv;
}

int camera_frame_number(const FrameBuffer& f) { return f[0] + 256 * f[1]; }

class VideoReaderTest : public test::InTempDir {
 protected:
  void SetUp() override {
    test::InTempDir::SetUp();
    setenv("LUM_LOG", "info", 1);
    log::init_logging();
    log::set_capture(&log_);
  }
  void TearDown() override {
    log::set_capture(nullptr);
    test::InTempDir::TearDown();
  }

  static ReaderSetup setup(Result<Strings> command, bool lockstep, unsigned width = 8, unsigned height = 4) {
    return ReaderSetup{width, height, lockstep, std::move(command), "input: test", std::nullopt};
  }

  // Polls until the condition holds; false after a minute.
  template <class F>
  static bool eventually(F condition) {
    const auto deadline = std::chrono::steady_clock::now() + 1min;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  std::string log_;  // read only once the reader has been dropped
  const std::atomic<bool> stop_ = false;  // never set: waits run to their end
};

TEST_F(VideoReaderTest, LockstepTakesEveryFrameInOrderAndLoopsFromTheStart) {
  test::make_counter_clip("clip.mkv", 8, 4, 10);
  {
    VideoReader reader(setup(video_file_reader_argv("clip.mkv", 8, 4, 0.5f, 10), true));
    std::vector<int> seen;
    for (int i = 0; i < 17; ++i) {
      std::optional<FrameBuffer> frame = reader.next_frame(stop_);
      ASSERT_TRUE(frame) << "frame " << i;
      ASSERT_EQ(frame->size(), 8u * 4 * 3);
      seen.push_back(test::counter_frame_number(*frame));
      reader.recycle(std::move(*frame));
    }
    EXPECT_EQ(seen, (std::vector<int>{5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1}));
    EXPECT_FALSE(reader.ended());
  }
  EXPECT_NE(log_.find("terminating input: test"), std::string::npos) << log_;
  EXPECT_EQ(log_.find("decoding terminated"), std::string::npos) << log_;
}

// A reader whose ffmpeg ends says why once; the taker gets what was read and then
// nothing, without waiting.
TEST_F(VideoReaderTest, ReaderThatEndsLeavesTheTakerFree) {
  struct Case {
    Result<Strings> command;
    int frames;
    std::string logged;
    bool started = false;  // ffmpeg ran: the reader went through its loop
  };
  const Case cases[] = {
      {counting_camera(8, 4, 3), 3, "[ERROR] decoding terminated: ffmpeg's output ended", true},
      {Strings{"sh", "-c", "head -c 200 /dev/zero; exit 3"}, 2,
       "[ERROR] decoding terminated: ffmpeg ended with exit status 3", true},
      {Strings{"lumo-test-no-such-program"}, 0,
       "[ERROR] input: test ended: failed to run ffmpeg. Is it in PATH?: failed to start lumo-test-no-such-program"},
      {std::unexpected(Error("no camera named `c`")), 0, "[ERROR] input: test ended: no camera named `c`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    log_.clear();
    {
      VideoReader reader(setup(c.command, true));
      int frames = 0;
      while (auto frame = reader.next_frame(stop_)) ++frames;
      EXPECT_EQ(frames, c.frames);
      EXPECT_TRUE(reader.ended());
      EXPECT_FALSE(reader.next_frame(stop_));
    }
    EXPECT_NE(log_.find(c.logged), std::string::npos) << log_;
    EXPECT_EQ(log_.find("terminating input: test") != std::string::npos, c.started) << log_;
  }
}

// A frame of a large input is most of a gigabyte: a reader whose ffmpeg refuses the
// input ends without having made a frame buffer.
TEST_F(VideoReaderTest, RefusedInputTakesNoFrameMemory) {
  const auto peak_kib = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
  };
  const long before = peak_kib();
  {
    // 8192 × 8192 × 3 bytes: 192 MiB per frame.
    VideoReader reader(setup(video_file_reader_argv("no-such-clip.mkv", 8192, 8192, 0.f, 30), true, 8192, 8192));
    EXPECT_FALSE(reader.next_frame(stop_));
    EXPECT_TRUE(reader.ended());
  }
  EXPECT_LT(peak_kib() - before, 64 * 1024) << "KiB of peak memory more";
  EXPECT_NE(log_.find("decoding terminated: ffmpeg ended with exit status"), std::string::npos) << log_;
}

// Frames that arrive while one waits are dropped; the taker gets the newest one and
// never waits, also for a camera that delivers nothing.
TEST_F(VideoReaderTest, CameraGivesTheNewestFrameAndNeverWaits) {
  VideoReader fast(setup(counting_camera(8, 4), false));
  // Taking a frame now and then: the numbers only grow, and ffmpeg went on while nobody
  // took frames, so some were dropped in between.
  int last = -1;
  bool skipped = false;
  ASSERT_TRUE(eventually([&] {
    std::this_thread::sleep_for(20ms);
    std::optional<FrameBuffer> frame = fast.next_frame(stop_);
    if (!frame) return false;
    const int n = camera_frame_number(*frame);
    EXPECT_GT(n, last);
    skipped = skipped || (last >= 0 && n > last + 1);
    last = n;
    fast.recycle(std::move(*frame));
    return skipped;
  }));

  VideoReader stalled(setup(Strings{"sleep", "3600"}, false));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(stalled.next_frame(stop_));
  EXPECT_FALSE(stalled.ended());
}

// Ending an input releases a lockstep reader waiting to hand over its frame and one
// waiting on an ffmpeg that writes nothing (that ffmpeg is ended, not waited for).
TEST_F(VideoReaderTest, DroppingEndsReadersBlockedOnHandOverOrOnAStalledFfmpeg) {
  test::make_counter_clip("clip.mkv", 8, 4, 10);
  for (Strings command : {video_file_reader_argv("clip.mkv", 8, 4, 0.f, 10), Strings{"sleep", "3600"}}) {
    log_.clear();
    {
      VideoReader reader(setup(command, true));
      // Time for the reader to fill the one waiting place and block with the next frame.
      std::this_thread::sleep_for(200ms);
    }
    EXPECT_NE(log_.find("terminating input: test"), std::string::npos) << log_;
    EXPECT_EQ(log_.find("[ERROR]"), std::string::npos) << log_;
  }
}

// A lockstep wait gives up once the stop flag is set, so that the run can stop while
// ffmpeg has nothing to give (a long seek, a stall); a wait given up loses no frame.
TEST_F(VideoReaderTest, LockstepWaitGivesUpOnStopAndSkipsNoFrame) {
  {
    VideoReader stalled(setup(Strings{"sleep", "3600"}, true));
    std::atomic<bool> stop = false;
    std::thread stopper([&] {
      std::this_thread::sleep_for(100ms);
      stop = true;
    });
    EXPECT_FALSE(stalled.next_frame(stop));
    stopper.join();
    EXPECT_FALSE(stalled.ended());
  }

  test::make_counter_clip("clip.mkv", 8, 4, 10);
  VideoReader reader(setup(video_file_reader_argv("clip.mkv", 8, 4, 0.f, 10), true));
  const std::atomic<bool> stopped = true;
  std::optional<FrameBuffer> frame;
  ASSERT_TRUE(eventually([&] { return (frame = reader.next_frame(stopped)).has_value(); }));
  EXPECT_EQ(test::counter_frame_number(*frame), 0);
  reader.recycle(std::move(*frame));
  frame = reader.next_frame(stop_);
  ASSERT_TRUE(frame);
  EXPECT_EQ(test::counter_frame_number(*frame), 1);
}

TEST_F(VideoReaderTest, RecordingCameraWritesEveryFrameItReadsIntoCamrec) {
  {
    ReaderSetup s = setup(counting_camera(16, 8, 20), false, 16, 8);
    s.recording = CameraRecording{"USB2.0 Camera", 10};
    VideoReader reader(std::move(s));
    ASSERT_TRUE(eventually([&] {
      reader.next_frame(stop_);
      return reader.ended();
    }));
  }
  EXPECT_NE(log_.find("recording 10 fps camera video to camrec/USB2.mp4"), std::string::npos) << log_;
  EXPECT_NE(log_.find("recorded camera video (2 sec) to camrec/USB2.mp4"), std::string::npos) << log_;
  EXPECT_NE(test::probe_stream("camrec/USB2.mp4", "v:0", "nb_read_frames", true).find("nb_read_frames=20"),
            std::string::npos);

  // A camera that delivers nothing leaves no recording behind.
  log_.clear();
  {
    ReaderSetup s = setup(Strings{"sh", "-c", "exit 1"}, false, 16, 8);
    s.recording = CameraRecording{"Busy", 10};
    VideoReader reader(std::move(s));
    ASSERT_TRUE(eventually([&] { return reader.ended(); }));
  }
  EXPECT_NE(log_.find("no frame was recorded: removed camrec/Busy.mp4"), std::string::npos) << log_;
  EXPECT_FALSE(std::filesystem::exists("camrec/Busy.mp4"));

  // The recorder refuses an odd width: the camera ends before its ffmpeg starts.
  log_.clear();
  {
    ReaderSetup s = setup(counting_camera(15, 8), false, 15, 8);
    s.recording = CameraRecording{"Odd", 10};
    VideoReader reader(std::move(s));
    ASSERT_TRUE(eventually([&] { return reader.ended(); }));
  }
  EXPECT_NE(log_.find("input: test ended: FfmpegOutput: width and height must be divisible by 2"), std::string::npos)
      << log_;
  EXPECT_FALSE(std::filesystem::exists("camrec/Odd.mp4"));
}

}  // namespace
}  // namespace lum::video
