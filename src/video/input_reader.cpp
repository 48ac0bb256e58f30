#include "src/video/input_reader.hpp"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <span>
#include <system_error>

#include "src/platform/process.hpp"
#include "src/util/fd.hpp"
#include "src/util/log.hpp"
#include "src/video/input_commands.hpp"
#include "src/video/output.hpp"

namespace lum::video {

namespace {
constexpr std::string_view log_target = "lumatrope::video::input";
constexpr std::chrono::milliseconds stop_poll_interval{20};
}  // namespace

struct VideoReader::Shared {
  std::atomic<bool> stop = false;
  FrameChannel frames{1};
  FrameChannel recycled{SIZE_MAX};
  // ffmpeg while the reader reads from it, so that the owner can end it.
  std::mutex child_mutex;
  std::optional<platform::Child> child;

  void kill_child() {
    std::lock_guard lock(child_mutex);
    if (child) child->kill(SIGKILL);
  }
  std::optional<platform::Child> take_child() {
    std::lock_guard lock(child_mutex);
    return std::exchange(child, std::nullopt);
  }
};

namespace {

// Why ffmpeg's output ended before a whole frame: its exit status, or that it ended.
Error end_of_output(VideoReader::Shared& s) {
  std::optional<platform::Child> child = s.take_child();
  if (!child) return Error("ffmpeg's output ended");
  child->stdout_pipe().reset();
  auto status = child->wait();
  if (!status) return std::move(status).error();
  if (!status->success()) return Error("ffmpeg ended with " + status->describe());
  return Error("ffmpeg's output ended");
}

// Reads a frame into a buffer made once its first byte has come: a frame of the largest
// size takes most of a gigabyte, which an input ffmpeg refuses, or a camera that never
// delivers, must not hold. Returns the bytes read, fewer than `size` at the end.
Result<std::size_t> read_into_new_buffer(int fd, FrameBuffer& buffer, std::size_t size) {
  if (size == 0) return 0;
  std::uint8_t first = 0;
  const std::size_t head = LUM_TRY(read_full(fd, &first, 1));
  if (head == 0) return 0;
  buffer.assign(size, 0);
  buffer[0] = first;
  const std::size_t rest = LUM_TRY(read_full(fd, buffer.data() + 1, size - 1));
  return 1 + rest;
}

std::optional<FfmpegOutput> start_recording(const CameraRecording& rec, std::uint32_t width, std::uint32_t height,
                                            Error& failure) {
  const std::string stem = camera_recording_stem(rec.camera_name);
  const std::filesystem::path wanted = std::filesystem::path("camrec") / (stem + ".mp4");
  LUM_INFO("recording {} fps camera video to {}", rec.fps, wanted.string());
  auto out = FfmpegOutput::create_camera_recording(stem, width, height, rec.fps);
  if (!out) {
    failure = std::move(out).error().context("FfmpegOutput");
    return std::nullopt;
  }
  return std::move(*out);
}

void finish_recording(FfmpegOutput recorder, std::uint16_t fps) {
  auto done = std::move(recorder).finish();
  if (!done) {
    LUM_ERROR("{}", done.error().joined());
    return;
  }
  // A camera that delivered nothing (busy, unplugged): the recorder removed the empty file.
  if (done->frames == 0) return;
  LUM_INFO("recorded camera video ({} sec) to {}", static_cast<float>(done->frames) / static_cast<float>(fps),
           done->path.string());
}

// The thread body. Returns the message the reader ends with, if any.
std::optional<Error> read_frames(VideoReader::Shared& s, ReaderSetup& setup) {
  // A camera that cannot be found records nothing.
  if (!setup.command) return std::move(setup.command).error();
  std::optional<FfmpegOutput> recorder;
  if (setup.recording) {
    Error failure;
    recorder = start_recording(*setup.recording, setup.width, setup.height, failure);
    if (!recorder) return failure;
  }

  platform::SpawnOptions opts;
  opts.out = platform::Stdio::Pipe;
  auto child = platform::spawn(*setup.command, opts);
  if (!child) {
    if (recorder) finish_recording(std::move(*recorder), setup.recording->fps);
    return std::move(child).error().context("failed to run ffmpeg. Is it in PATH?");
  }
  Fd output = std::move(child->stdout_pipe());
  {
    std::lock_guard lock(s.child_mutex);
    s.child = std::move(*child);
  }

  std::optional<Error> message;
  const std::size_t size = std::size_t{setup.width} * setup.height * 3;
  while (!s.stop) {
    FrameBuffer buffer;
    std::optional<FrameBuffer> reused = s.recycled.try_receive();
    if (reused) buffer = std::move(*reused);
    auto got = reused ? read_full(output.get(), buffer.data(), size) : read_into_new_buffer(output.get(), buffer, size);
    if (!got || *got < size) {
      if (s.stop) break;  // the owner ended ffmpeg
      const Error why = got ? end_of_output(s) : std::move(got).error();
      LUM_ERROR("decoding terminated: {}", why.joined());
      s.stop = true;
      break;
    }
    if (recorder) {
      if (auto w = recorder->write_frame(std::span<const std::uint8_t>(buffer)); !w) {
        message = std::move(w).error();
        break;
      }
    }
    if (setup.lockstep) {
      if (!s.frames.send(std::move(buffer))) {
        if (!s.stop) message = Error("send frame");
        break;
      }
    } else {
      s.frames.try_send(std::move(buffer));  // a frame already waits: this one is dropped
    }
  }
  // A lockstep update waiting for a frame learns at once that none comes.
  s.frames.close_sender();
  if (recorder) finish_recording(std::move(*recorder), setup.recording->fps);
  LUM_INFO("terminating {}", setup.label);

  output.reset();
  if (std::optional<platform::Child> still = s.take_child()) {
    auto done = still->try_wait();
    if (done && !*done) still->kill(SIGKILL);
    (void)still->wait();
  }
  return message;
}

void run_video_reader(std::shared_ptr<VideoReader::Shared> s, ReaderSetup setup) {
  pthread_setname_np(pthread_self(), setup.label.substr(0, 15).c_str());
  const std::string label = setup.label;
  if (std::optional<Error> message = read_frames(*s, setup)) LUM_ERROR("{} ended: {}", label, message->joined());
  s->frames.close_sender();
}

}  // namespace

VideoReader::VideoReader(ReaderSetup setup)
    : shared_(std::make_shared<Shared>()), lockstep_(setup.lockstep), label_(setup.label) {
  platform::ignore_sigpipe();  // a reader that stops reading must not end the program
  try {
    thread_ = std::thread(run_video_reader, shared_, std::move(setup));
  } catch (const std::system_error& e) {
    panic(fmt::format("starting the reader thread of {} failed: {}", label_, e.what()));
  }
}

VideoReader::~VideoReader() {
  if (!shared_) return;
  shared_->stop = true;
  shared_->frames.close_receiver();  // releases a reader waiting to hand over a frame
  shared_->kill_child();             // releases a reader waiting for ffmpeg
  if (thread_.joinable()) thread_.join();
}

std::optional<FrameBuffer> VideoReader::next_frame(const std::atomic<bool>& stop) {
  if (lockstep_) {
    // Short slices: the stop flag has no way to wake the channel.
    while (true) {
      if (auto frame = shared_->frames.receive_for(stop_poll_interval)) return frame;
      if (stop || shared_->frames.drained()) return std::nullopt;
    }
  }
  std::optional<FrameBuffer> newest;
  while (auto frame = shared_->frames.try_receive()) {
    if (newest) recycle(std::move(*newest));
    newest = std::move(frame);
  }
  return newest;
}

void VideoReader::recycle(FrameBuffer&& buffer) {
  if (shared_->frames.sender_closed()) return;  // the reader has ended: nobody reuses it
  shared_->recycled.send(std::move(buffer));
}

bool VideoReader::ended() const { return shared_->frames.drained(); }

}  // namespace lum::video
