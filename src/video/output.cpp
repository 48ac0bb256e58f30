#include "src/video/output.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "src/platform/process.hpp"
#include "src/util/ascii.hpp"
#include "src/util/fd.hpp"
#include "src/util/log.hpp"
#include "src/util/replace_file.hpp"
#include "src/video/ffmpeg.hpp"
#include "src/video/reserve.hpp"

namespace lum::video {
namespace {

constexpr std::string_view log_target = "lumatrope::video::output";

// Less free space than this on a recording's disk after ffmpeg failed: the disk filled
// (ffmpeg's writes stop short of the last bytes).
constexpr std::uint64_t nearly_full = 256 * 1024;

bool disk_full(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  std::error_code ec;
  const auto space = std::filesystem::space(folder, ec);
  return !ec && space.available < nearly_full;
}

}  // namespace

struct FfmpegOutput::Impl {
  RecordingSettings settings;
  std::filesystem::path path;
  std::filesystem::path log_path;
  std::string thread_name;
  BoundedChannel<QueuedFrame> channel{frame_queue_capacity};
  // Buffers the writer is done with, for the owner to fill again; none are kept until
  // the owner asks for them (keep_spare_buffers).
  SparePool spare;
  std::uint64_t frames_sent = 0;  // owner thread only

  std::mutex mutex;  // guards the writer's results
  std::optional<Error> writer_error;
  std::uint64_t frames_written = 0;

  // Set by the owner before a release; the writer reads them while it waits on ffmpeg.
  platform::StopFlag stop;
  std::atomic<bool> releasing{false};
  std::atomic<bool> abandoned{false};  // released before any frame: end ffmpeg at once

  std::thread writer;
  bool finished = false;

  std::optional<Error> error() {
    std::lock_guard lock(mutex);
    return writer_error;
  }

  // Released while the stop flag is set: the user wants out, not a completed file.
  bool stopped_while_releasing() const { return releasing.load() && stop != nullptr && stop->load(); }

  // The failure as the owner reports it, with the reason the user can act on: ffmpeg's
  // own messages when its log holds any; else a full disk (where the log could not be
  // written either); else how ffmpeg ended.
  Error failure(Error cause) const {
    const std::string failed = fmt::format("recording {} failed: ffmpeg stopped", path.string());
    std::error_code ec;
    const auto log_size = std::filesystem::file_size(log_path, ec);
    if (!ec && log_size > 0)
      return std::move(cause).context(fmt::format("{}, see {} for its messages", failed, log_path.string()));
    if (disk_full(path) || disk_full(log_path)) return Error(std::strerror(ENOSPC)).context(failed);
    return std::move(cause).context(failed);
  }

  // A file that no frame reached is no recording, so it goes. After a failure one with
  // frames stays: it may play up to the failure, or serve a recovery tool.
  void remove_if_frameless() {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (frames_written > 0 && !ec && size > 0) return;
    if (std::filesystem::remove(path, ec)) LUM_INFO("no frame was recorded: removed {}", path.string());
  }

  // Closes the queue and waits for the writer (and so for ffmpeg).
  void join() {
    if (finished) return;
    finished = true;
    channel.close_sender();
    if (writer.joinable()) writer.join();
  }

  // As join, for a recording dropped unfinished.
  void release() {
    if (finished) return;
    abandoned = frames_sent == 0;
    releasing = true;
    join();
  }
};

namespace {

// What shows ffmpeg at work while the writer waits on it.
struct Progress {
  std::uint64_t cpu_ticks = 0;
  std::uintmax_t file_size = 0;
  bool operator==(const Progress&) const = default;
};

// Watches a child for signs of work; stuck once none came for the limit.
class StallWatch {
 public:
  StallWatch(const platform::Child& child, const std::filesystem::path& file, std::chrono::milliseconds limit)
      : pid_(child.pid()), file_(file), limit_(limit), last_(sample()) {}

  // Frame bytes went into ffmpeg.
  void took_input() { since_ = std::chrono::steady_clock::now(); }

  bool stuck() {
    if (tripped_) return true;
    const Progress now = sample();
    if (now != last_) {
      last_ = now;
      since_ = std::chrono::steady_clock::now();
      return false;
    }
    tripped_ = std::chrono::steady_clock::now() - since_ >= limit_;
    return tripped_;
  }

  Error error() const {
    return Error(fmt::format("ffmpeg showed no sign of work for {} s and was ended",
                             std::chrono::duration<double>(limit_).count()));
  }

 private:
  Progress sample() const {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file_, ec);
    return {platform::cpu_ticks(pid_), ec ? 0 : size};
  }

  pid_t pid_;
  std::filesystem::path file_;
  std::chrono::milliseconds limit_;
  Progress last_;
  bool tripped_ = false;
  std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
};

// Writes the whole frame into ffmpeg's input (non-blocking), giving up on an ffmpeg that
// takes nothing and shows no other sign of work, or on a release while the stop flag is set.
Status write_frame_bytes(int fd, std::span<const std::uint8_t> bytes, StallWatch& watch,
                         const FfmpegOutput::Impl& s) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      watch.took_input();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return std::unexpected(Error(std::strerror(errno)).context("write_all"));
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, 200);
    if (s.stopped_while_releasing()) return fail("ffmpeg was ended on Ctrl-C before it took every frame");
    if (watch.stuck()) return std::unexpected(watch.error());
  }
  return {};
}

// Waits for ffmpeg to end. It is ended (its whole process group) when it shows no sign
// of work for the stall limit, when a release had sent it no frame, or when the stop
// flag is set during a release. Gives how it ended and why it was ended, if it was.
std::pair<Result<platform::ExitStatus>, std::optional<Error>> wait_for_ffmpeg(platform::Child& child,
                                                                             StallWatch& watch,
                                                                             const FfmpegOutput::Impl& s) {
  std::optional<Error> ended;
  auto pause = std::chrono::milliseconds(2);
  for (;;) {
    auto st = child.try_wait();
    if (!st) return {std::unexpected(std::move(st).error()), std::nullopt};
    if (*st) return {**st, std::move(ended)};
    if (ended) {
      std::this_thread::sleep_for(pause);
      continue;
    }
    if (s.abandoned.load()) {
      ended = Error("no frame was sent");
    } else if (s.stopped_while_releasing()) {
      ended = Error("ffmpeg was ended on Ctrl-C before it completed the file");
    } else if (watch.stuck()) {
      ended = watch.error();
    }
    if (ended) {
      child.kill(SIGKILL);
      continue;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(100));
  }
}

// The writer thread: frames into ffmpeg's input until the queue closes, then close the
// input and wait for ffmpeg to complete the file.
void run_ffmpeg_writer(FfmpegOutput::Impl& s, platform::Child child, Fd input) {
  pthread_setname_np(pthread_self(), s.thread_name.substr(0, 15).c_str());
  // Writes wait in poll, where the writer can see a stuck ffmpeg.
  ::fcntl(input.get(), F_SETFL, ::fcntl(input.get(), F_GETFL) | O_NONBLOCK);
  StallWatch watch(child, s.path, s.settings.stall_limit);
  std::uint64_t written = 0;
  std::optional<Error> error;
  FrameBuffer rgb;  // four-byte frames packed, reused from frame to frame
  while (auto frame = s.channel.receive()) {
    std::span<const std::uint8_t> bytes = frame->bytes;
    if (frame->layout != FrameLayout::Rgb) {
      rgb.resize(bytes.size() / 4 * 3);
      pack_rgb(bytes, frame->layout, rgb);
      bytes = rgb;
    }
    auto w = write_frame_bytes(input.get(), bytes, watch, s);
    s.spare.give(std::move(frame->bytes));  // beyond the pool's bound it is freed
    if (!w) {
      error = std::move(w).error();
      break;
    }
    ++written;
  }
  input.reset();  // ffmpeg sees the end of its input
  auto [status, ended] = wait_for_ffmpeg(child, watch, s);
  // How ffmpeg ended tells more than the broken pipe it left.
  if (ended) {
    if (!s.abandoned.load()) error = std::move(*ended);
  } else if (!status) {
    error = std::move(status).error().context("wait");
  } else if (!status->success()) {
    error = Error(status->describe()).context("wait");
  }
  LUM_INFO("terminating {}", s.thread_name);
  {
    std::lock_guard lock(s.mutex);
    s.frames_written = written;
    s.writer_error = std::move(error);
  }
  // Refuses further frames and wakes an owner waiting for room.
  s.channel.close_receiver();
}

}  // namespace

std::filesystem::path recording_name(const std::filesystem::path& wanted, bool lossless) {
  std::filesystem::path p = wanted;
  p.replace_extension(lossless ? "mkv" : "mp4");
  return p;
}

std::vector<std::string> recorder_args(const RecordingSettings& s, const std::filesystem::path& out) {
  std::vector<std::string> a = {
      "-loglevel", "warning", "-y", "-f", "rawvideo", "-vcodec", "rawvideo",
      "-s", fmt::format("{}x{}", s.width, s.height), "-pix_fmt", "rgb24",
      "-r", fmt::format("{}", s.fps), "-i", "-",
  };
  if (s.lossless && s.audio) {
    if (s.time) a.insert(a.end(), {"-ss", seconds_arg(*s.time)});
    const bool wav = ascii_lower(s.audio->extension().string()) == ".wav";
    a.insert(a.end(), {"-i", path_arg(*s.audio), "-c:a", wav ? "flac" : "copy"});
  } else {
    a.push_back("-an");
  }
  a.insert(a.end(), {"-vf", "vflip"});
  if (s.lossless) {
    a.insert(a.end(), {"-c:v", "ffv1", "-level", "3", "-threads", "8", "-coder", "1", "-context", "1",
                       "-g", "1", "-slices", "24", "-slicecrc", "1"});
  } else {
    a.insert(a.end(), {"-pix_fmt", "yuv420p", "-c:v", s.h265 ? "libx265" : "libx264",
                       "-crf", fmt::format("{}", s.crf), "-force_key_frames", "expr:gte(t,n_forced/2)",
                       "-bf", "2"});
  }
  a.push_back(path_arg(out));
  return a;
}

Result<FfmpegOutput> FfmpegOutput::create(std::uint32_t width, std::uint32_t height, std::uint16_t fps,
                                          std::uint8_t crf, bool h265, const std::filesystem::path& out,
                                          bool /*overwrite: a recording never replaces a file*/, bool lossless,
                                          const std::optional<std::filesystem::path>& audio,
                                          std::optional<float> time) {
  RecordingSettings s{width, height, fps, crf, h265, lossless, audio, time};
  return start(s, out, "ffmpeg.log");
}

Result<FfmpegOutput> FfmpegOutput::create_camera_recording(std::string_view camera_name, std::uint32_t width,
                                                           std::uint32_t height, std::uint16_t fps) {
  // Device names may hold "/" (a device path): keep the file inside camrec/.
  std::string name(camera_name);
  std::ranges::replace(name, '/', '_');
  if (name.empty() || name == "." || name == "..") name = "camera";
  const std::filesystem::path wanted = std::filesystem::path("camrec") / (name + ".mp4");
  RecordingSettings s{width, height, fps, 18, false, false, std::nullopt, std::nullopt};
  // The log follows the name the recording gets, so it is only known after naming.
  return start(s, wanted, {});
}

Result<FfmpegOutput> FfmpegOutput::start(const RecordingSettings& settings, const std::filesystem::path& wanted,
                                         const std::filesystem::path& log_path) {
  if (settings.width % 2 != 0 || settings.height % 2 != 0) return fail("width and height must be divisible by 2");
  if (!has_file_name(wanted)) return fail("invalid output filename");

  const std::filesystem::path name = recording_name(wanted, settings.lossless);
  if (const auto parent = name.parent_path(); !parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec)
      return std::unexpected(
          Error(ec.message()).context(fmt::format("folder `{}` could not be created", parent.string())));
  }
  // Taken at once, so two recorders started together never write one file; ffmpeg
  // writes over the empty file.
  auto reserved = LUM_TRY(reserve_free_path(name));
  reserved.fd.reset();

  auto impl = std::make_unique<Impl>();
  impl->settings = settings;
  impl->path = reserved.path;
  impl->log_path = log_path.empty()
                       ? impl->path.parent_path() / (impl->path.stem().string() + ".ffmpeg.log")
                       : log_path;
  impl->thread_name = "output: " + impl->path.filename().string();

  auto fail_started = [&](Error e) -> Result<FfmpegOutput> {
    std::error_code ec;
    std::filesystem::remove(impl->path, ec);
    return std::unexpected(std::move(e));
  };

  const auto args = recorder_args(settings, impl->path);
  LUM_INFO("ffmpeg: {}", debug_list(args));

  // Created by rename: a link planted at the log's name is replaced, never written through.
  if (auto created = replace_file(impl->log_path, ""); !created)
    return fail_started(std::move(created).error().context(fmt::format("creating file {} failed", impl->log_path.string())));

  platform::ignore_sigpipe();  // a dead ffmpeg must fail the write, not end the program
  std::vector<std::string> argv = {"ffmpeg"};
  argv.insert(argv.end(), args.begin(), args.end());
  platform::SpawnOptions opts;
  opts.in = platform::Stdio::Pipe;
  opts.out = platform::Stdio::Null;
  opts.err_file = impl->log_path;
  auto child = platform::spawn(argv, opts);
  if (!child) return fail_started(std::move(child).error().context("failed to run ffmpeg. Is it in PATH?"));
  Fd input = std::move(child->stdin_pipe());

  Impl& state = *impl;
  try {
    impl->writer = std::thread(run_ffmpeg_writer, std::ref(state), std::move(*child), std::move(input));
  } catch (const std::system_error& e) {
    return fail_started(Error(e.what()).context("starting the writer thread failed"));
  }
  return FfmpegOutput(std::move(impl));
}

FfmpegOutput::FfmpegOutput(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FfmpegOutput::FfmpegOutput(FfmpegOutput&&) noexcept = default;

FfmpegOutput& FfmpegOutput::operator=(FfmpegOutput&& o) noexcept {
  if (this != &o) {
    FfmpegOutput old(std::move(*this));
    impl_ = std::move(o.impl_);
  }
  return *this;
}

FfmpegOutput::~FfmpegOutput() {
  if (!impl_ || impl_->finished) return;
  // Only a run that failed drops its recorder unfinished.
  impl_->release();
  impl_->remove_if_frameless();
  if (auto e = impl_->error()) LUM_ERROR("{}", impl_->failure(std::move(*e)).joined());
}

void FfmpegOutput::stop_on(platform::StopFlag stop) { impl_->stop = std::move(stop); }

Status FfmpegOutput::write_frame(FrameBuffer&& frame) { return write_frame(std::move(frame), FrameLayout::Rgb); }

Status FfmpegOutput::write_frame(FrameBuffer&& frame, FrameLayout layout) {
  const auto& s = impl_->settings;
  const std::size_t want = std::size_t{s.width} * s.height * bytes_per_pixel(layout);
  if (frame.size() != want)
    return failf("frame of {} bytes does not fit the recording size {}x{} ({} bytes of {})", frame.size(), s.width,
                 s.height, want, layout == FrameLayout::Rgb ? "rgb24" : "four-byte pixels");
  if (!impl_->channel.send({std::move(frame), layout})) {
    auto e = impl_->error();
    return std::unexpected(impl_->failure(e ? std::move(*e) : Error("the writer has ended")));
  }
  ++impl_->frames_sent;
  return {};
}

Status FfmpegOutput::write_frame(FrameBuffer&& frame, std::uint32_t width, std::uint32_t height, FrameLayout layout) {
  const auto& s = impl_->settings;
  if (width != s.width || height != s.height)
    return failf("frame of {}x{} does not fit the recording size {}x{}", width, height, s.width, s.height);
  return write_frame(std::move(frame), layout);
}

FrameBuffer FfmpegOutput::spare_buffer() { return impl_->spare.take(); }

void FfmpegOutput::keep_spare_buffers(std::size_t max_bytes) { impl_->spare.set_max_bytes(max_bytes); }

Status FfmpegOutput::write_frame(std::span<const std::uint8_t> frame) {
  return write_frame(FrameBuffer(frame.begin(), frame.end()));
}

Result<FinishedRecording> FfmpegOutput::finish() && {
  std::unique_ptr<Impl> impl = std::move(impl_);
  impl->join();
  if (auto e = impl->error()) {
    impl->remove_if_frameless();
    return std::unexpected(impl->failure(std::move(*e)));
  }
  const std::uint64_t written = impl->frames_written;
  if (written != impl->frames_sent)
    panic(fmt::format("frames written by the recorder: {}, frames sent: {}", written, impl->frames_sent));
  // A run stopped before its first frame leaves a file that no player opens.
  if (written == 0) impl->remove_if_frameless();
  return FinishedRecording{written, impl->path};
}

const std::filesystem::path& FfmpegOutput::path() const { return impl_->path; }
const std::filesystem::path& FfmpegOutput::log_path() const { return impl_->log_path; }
std::uint64_t FfmpegOutput::frames_sent() const { return impl_->frames_sent; }
std::uint32_t FfmpegOutput::width() const { return impl_->settings.width; }
std::uint32_t FfmpegOutput::height() const { return impl_->settings.height; }

}  // namespace lum::video
