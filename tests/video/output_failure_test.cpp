#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "src/platform/process.hpp"
#include "src/video/ffmpeg.hpp"
#include "src/video/output.hpp"
#include "tests/video/media.hpp"

namespace lum::video {
namespace {

constexpr unsigned W = 64, H = 48;

class RecorderFailure : public test::InTempDir {};

Result<FfmpegOutput> start(std::uint32_t w, std::uint32_t h, const std::filesystem::path& out = "rec.mp4") {
  return FfmpegOutput::create(w, h, 10, 18, false, out, false, false, std::nullopt, std::nullopt);
}

// Our direct children whose program is `name`.
std::vector<pid_t> children_named(const std::string& name) {
  std::vector<pid_t> pids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (comm) state ppid ..."; comm may hold spaces, so split at the last ")".
    const auto close = line.rfind(')');
    if (close == std::string::npos || line.find("(" + name + ")") == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == ::getpid()) pids.push_back(std::stoi(entry.path().filename().string()));
  }
  return pids;
}

std::vector<pid_t> ffmpeg_children() { return children_named("ffmpeg"); }

TEST_F(RecorderFailure, OddSizesStartNothing) {
  for (auto [w, h] : {std::pair{1921u, 1080u}, {1920u, 1081u}, {1u, 1u}}) {
    auto rec = start(w, h);
    ASSERT_FALSE(rec);
    EXPECT_EQ(rec.error().joined(), "width and height must be divisible by 2");
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir()));  // no recording, no ffmpeg.log
}

TEST_F(RecorderFailure, InvalidOutputName) {
  for (const char* out : {"", "clips/", "..", "."}) {
    auto rec = start(W, H, out);
    ASSERT_FALSE(rec) << out;
    EXPECT_EQ(rec.error().joined(), "invalid output filename") << out;
  }
}

TEST_F(RecorderFailure, FolderThatCannotBeMade) {
  test::write_file("blocker", "a file where a folder should be");
  auto rec = start(W, H, "blocker/rec.mp4");
  ASSERT_FALSE(rec);
  EXPECT_EQ(rec.error().text(), "folder `blocker` could not be created");
}

TEST_F(RecorderFailure, FfmpegMissingFromPath) {
  const std::string old = std::getenv("PATH");
  setenv("PATH", dir().c_str(), 1);
  auto rec = start(W, H);
  setenv("PATH", old.c_str(), 1);
  ASSERT_FALSE(rec);
  EXPECT_EQ(rec.error().text(), "failed to run ffmpeg. Is it in PATH?");
  EXPECT_TRUE(std::filesystem::exists("ffmpeg.log"));
  EXPECT_EQ(std::filesystem::file_size("ffmpeg.log"), 0u);
  EXPECT_FALSE(std::filesystem::exists("rec.mp4"));  // the reserved name is given back
}

TEST_F(RecorderFailure, AFrameOfTheWrongSizeIsRefusedAndNotWritten) {
  auto rec = start(W, H);
  ASSERT_TRUE(rec) << rec.error().joined();
  ASSERT_TRUE(rec->write_frame(test::make_frame(W, H, 0)));
  for (std::size_t size : {std::size_t{0}, std::size_t{W * H * 3 - 1}, std::size_t{W * H * 3 + 3},
                           std::size_t{(W + 1) * H * 3}}) {
    auto w = rec->write_frame(std::vector<std::uint8_t>(size, 7));
    ASSERT_FALSE(w) << size;
    EXPECT_NE(w.error().text().find("64x48"), std::string::npos) << w.error().text();
  }
  // Same byte count, other dimensions.
  auto turned = rec->write_frame(test::make_frame(H, W, 1), H, W);
  ASSERT_FALSE(turned);
  EXPECT_EQ(turned.error().joined(), "frame of 48x64 does not fit the recording size 64x48");
  ASSERT_TRUE(rec->write_frame(test::make_frame(W, H, 1), W, H));
  EXPECT_EQ(rec->frames_sent(), 2u);
  auto done = std::move(*rec).finish();
  ASSERT_TRUE(done) << done.error().joined();
  EXPECT_EQ(done->frames, 2u);
  EXPECT_EQ(test::probe_stream("rec.mp4", "v:0", "nb_read_frames", true), "nb_read_frames=2\n");
}

// A killed ffmpeg wrote nothing into its log: the failure says how it ended instead.
TEST_F(RecorderFailure, FfmpegKilledMidRunFailsWriteFrameSayingHowItEnded) {
  auto rec = start(W, H);
  ASSERT_TRUE(rec) << rec.error().joined();
  for (unsigned i = 0; i < 5; ++i) ASSERT_TRUE(rec->write_frame(test::make_frame(W, H, i)));
  const auto pids = ffmpeg_children();
  ASSERT_EQ(pids.size(), 1u);
  ASSERT_EQ(::kill(pids[0], SIGKILL), 0);

  // The pipe and the queue hold a few frames; after them every frame must fail, and
  // no call may block for good.
  Status w;
  unsigned sent = 0;
  for (; sent < 1000 && (w = rec->write_frame(test::make_frame(W, H, sent))); ++sent) {
  }
  ASSERT_FALSE(w) << "write_frame kept succeeding after ffmpeg died";
  EXPECT_EQ(w.error().joined(), "recording rec.mp4 failed: ffmpeg stopped: wait: killed by signal 9 (Killed)");
  EXPECT_FALSE(rec->write_frame(test::make_frame(W, H, 0)));  // and stays failed

  auto done = std::move(*rec).finish();
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().joined(), w.error().joined());
}

// An ffmpeg that neither takes frames nor works nor ends (here a stand-in that sleeps)
// is ended, whichever wait it holds up: a frame, finish, or a release.
TEST_F(RecorderFailure, StuckFfmpegIsEndedInsteadOfWaitedOnForGood) {
  const test::StandInFfmpeg ffmpeg(dir() / "bin", "exec sleep 600\n");

  enum class End { Finish, Release, ReleaseOnStop };
  struct Case {
    const char* name;
    unsigned frames;  // 9 KiB each: 3 fit into the pipe, 30 do not
    End end;
    std::chrono::seconds stall_limit;
    const char* error;  // of the frame that could not go, else of finish; nullptr: none
  };
  const Case cases[] = {
      {"frames it never takes", 30, End::Finish, std::chrono::seconds(1),
       "recording rec.mp4 failed: ffmpeg stopped: ffmpeg showed no sign of work for 1 s and was ended"},
      {"finish after frames it never reads", 3, End::Finish, std::chrono::seconds(1),
       "recording rec.mp4 failed: ffmpeg stopped: ffmpeg showed no sign of work for 1 s and was ended"},
      {"released before any frame", 0, End::Release, std::chrono::seconds(600), nullptr},
      {"released on Ctrl-C with frames", 3, End::ReleaseOnStop, std::chrono::seconds(600), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSettings settings{W, H, 10, 18, false, false, std::nullopt, std::nullopt};
    settings.stall_limit = c.stall_limit;
    auto started = FfmpegOutput::start(settings, "rec.mp4", "ffmpeg.log");
    ASSERT_TRUE(started) << started.error().joined();
    std::optional<FfmpegOutput> rec(std::move(*started));
    const auto stop = platform::make_stop_flag();
    rec->stop_on(stop);
    // The stand-in is sh until it turns into sleep.
    for (int i = 0; i < 500 && children_named("sleep").empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(children_named("sleep").size(), 1u);

    // The stand-in is ended by its pid should the recorder hang, which fails the case.
    auto outcome = std::async(std::launch::async, [&]() -> std::string {
      for (unsigned i = 0; i < c.frames; ++i)
        if (auto w = rec->write_frame(test::make_frame(W, H, i)); !w) {
          (void)std::move(*rec).finish();
          return w.error().joined();
        }
      if (c.end == End::Finish) {
        auto done = std::move(*rec).finish();
        return done ? "finished" : done.error().joined();
      }
      if (c.end == End::ReleaseOnStop) stop->store(true);
      rec.reset();
      return "released";
    });
    if (outcome.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "the recorder waited on the stuck ffmpeg";
      for (pid_t pid : children_named("sleep")) ::kill(pid, SIGKILL);
    }
    const std::string got = outcome.get();
    EXPECT_EQ(got, c.error != nullptr ? c.error : c.end == End::Finish ? "finished" : "released");
    EXPECT_TRUE(children_named("sleep").empty());
    EXPECT_EQ(std::filesystem::exists("rec.mp4"), false) << "the stand-in wrote nothing";
  }
}

// A disk that fills up: ffmpeg could write neither the file nor its log, so the failure
// gives the full disk as the cause rather than pointing at the empty log.
TEST_F(RecorderFailure, FullDiskIsTheCauseWhenTheLogIsEmpty) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  std::filesystem::create_directory("small");
  auto mounted = platform::run_capture({"mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", "small"});
  if (!mounted || !mounted->status.success()) GTEST_SKIP() << "cannot mount a tmpfs here";
  struct Unmount {
    ~Unmount() { (void)platform::run_capture({"umount", "small"}); }
  } unmount;

  auto rec = FfmpegOutput::start({W, H, 10, 18, false, false, std::nullopt, std::nullopt}, "small/rec.mp4",
                                 "small/ffmpeg.log");
  ASSERT_TRUE(rec) << rec.error().joined();
  std::vector<std::uint8_t> noise(W * H * 3);
  std::uint32_t x = 1;
  Status w;
  for (unsigned i = 0; i < 2000 && w; ++i) {
    for (auto& b : noise) b = static_cast<std::uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
    w = rec->write_frame(std::span<const std::uint8_t>(noise));
  }
  ASSERT_FALSE(w) << "2000 frames of noise fit into 256 KiB";
  EXPECT_EQ(w.error().joined(), "recording small/rec.mp4 failed: ffmpeg stopped: No space left on device");
  EXPECT_EQ(std::filesystem::file_size("small/ffmpeg.log"), 0u);
  EXPECT_FALSE(std::move(*rec).finish());
}

TEST_F(RecorderFailure, FfmpegFailingAtTheEndFailsFinish) {
  // ffmpeg takes its input but cannot write the file: its exit status is the only sign.
  std::filesystem::create_directory("rec.mp4.d");
  auto rec = FfmpegOutput::start({W, H, 10, 18, false, false, std::nullopt, std::nullopt},
                                 "rec.mp4", "ffmpeg.log");
  ASSERT_TRUE(rec) << rec.error().joined();
  // Replace the reserved file by a folder: ffmpeg's output then cannot be opened.
  std::filesystem::remove("rec.mp4");
  std::filesystem::rename("rec.mp4.d", "rec.mp4");
  (void)rec->write_frame(test::make_frame(W, H, 0));
  auto done = std::move(*rec).finish();
  ASSERT_FALSE(done);
  EXPECT_NE(done.error().joined().find("see ffmpeg.log"), std::string::npos) << done.error().joined();
  EXPECT_GT(std::filesystem::file_size("ffmpeg.log"), 0u);  // ffmpeg's reason is there
}

// A run stopped before its first frame (Ctrl-C) leaves no unplayable file behind.
TEST_F(RecorderFailure, FinishWithoutFramesGivesZeroAndLeavesNoFile) {
  auto rec = start(W, H);
  ASSERT_TRUE(rec) << rec.error().joined();
  auto done = std::move(*rec).finish();
  ASSERT_TRUE(done) << done.error().joined();
  EXPECT_EQ(done->frames, 0u);
  EXPECT_FALSE(std::filesystem::exists("rec.mp4"));
}

TEST_F(RecorderFailure, ADroppedRecorderStillCompletesItsFile) {
  {
    auto rec = start(W, H);
    ASSERT_TRUE(rec) << rec.error().joined();
    for (unsigned i = 0; i < 3; ++i) ASSERT_TRUE(rec->write_frame(test::make_frame(W, H, i)));
  }
  EXPECT_EQ(test::probe_stream("rec.mp4", "v:0", "nb_read_frames", true), "nb_read_frames=3\n");
}

TEST_F(RecorderFailure, CameraAndRecRecordersKeepSeparateLogs) {
  auto rec = start(W, H);
  ASSERT_TRUE(rec) << rec.error().joined();
  auto cam = FfmpegOutput::create_camera_recording("/dev/video0", W, H, 10);
  ASSERT_TRUE(cam) << cam.error().joined();
  auto cam2 = FfmpegOutput::create_camera_recording("/dev/video0", W, H, 10);
  ASSERT_TRUE(cam2) << cam2.error().joined();
  EXPECT_EQ(rec->log_path(), "ffmpeg.log");
  EXPECT_EQ(cam->path(), "camrec/_dev_video0.mp4");
  EXPECT_EQ(cam->log_path(), "camrec/_dev_video0.ffmpeg.log");
  EXPECT_EQ(cam2->path(), "camrec/_dev_video0 (1).mp4");
  EXPECT_EQ(cam2->log_path(), "camrec/_dev_video0 (1).ffmpeg.log");
  for (auto* r : {&*rec, &*cam, &*cam2}) ASSERT_TRUE(r->write_frame(test::make_frame(W, H, 2)));
  for (auto* r : {&*rec, &*cam, &*cam2}) {
    auto done = std::move(*r).finish();
    ASSERT_TRUE(done) << done.error().joined();
    EXPECT_EQ(done->frames, 1u);
  }
  for (const char* log : {"ffmpeg.log", "camrec/_dev_video0.ffmpeg.log", "camrec/_dev_video0 (1).ffmpeg.log"})
    EXPECT_TRUE(std::filesystem::is_regular_file(log)) << log;
}

}  // namespace
}  // namespace lum::video
