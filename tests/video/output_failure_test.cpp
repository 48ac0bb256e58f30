#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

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

// Our direct children whose program is ffmpeg.
std::vector<pid_t> ffmpeg_children() {
  std::vector<pid_t> pids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (comm) state ppid ..."; comm may hold spaces, so split at the last ")".
    const auto close = line.rfind(')');
    if (close == std::string::npos || line.find("(ffmpeg)") == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == ::getpid()) pids.push_back(std::stoi(entry.path().filename().string()));
  }
  return pids;
}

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

TEST_F(RecorderFailure, FfmpegKilledMidRunFailsWriteFrameNamingTheLog) {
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
  EXPECT_NE(w.error().joined().find("ffmpeg.log"), std::string::npos) << w.error().joined();
  EXPECT_FALSE(rec->write_frame(test::make_frame(W, H, 0)));  // and stays failed

  auto done = std::move(*rec).finish();
  ASSERT_FALSE(done);
  EXPECT_NE(done.error().joined().find("ffmpeg.log"), std::string::npos) << done.error().joined();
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
