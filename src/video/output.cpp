#include "src/video/output.hpp"

#include <fcntl.h>
#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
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

  std::thread writer;
  bool finished = false;

  std::optional<Error> error() {
    std::lock_guard lock(mutex);
    return writer_error;
  }

  // The failure as the owner reports it: the writer's reason under a text naming the log,
  // where ffmpeg wrote its own.
  Error failure(Error cause) const {
    return std::move(cause).context(
        fmt::format("recording {} failed: ffmpeg stopped, see {} for its messages", path.string(), log_path.string()));
  }

  // A file that no frame reached is no recording, so it goes. After a failure one with
  // frames stays; it may play up to the failure.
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
};

namespace {

// The writer thread: frames into ffmpeg's input until the queue closes, then close the
// input and wait for ffmpeg to complete the file.
void run_ffmpeg_writer(FfmpegOutput::Impl& s, platform::Child child, Fd input) {
  pthread_setname_np(pthread_self(), s.thread_name.substr(0, 15).c_str());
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
    auto w = write_all(input.get(), bytes.data(), bytes.size());
    s.spare.give(std::move(frame->bytes));  // beyond the pool's bound it is freed
    if (!w) {
      error = std::move(w).error().context("write_all");
      {
        std::lock_guard lock(s.mutex);
        s.writer_error = error;
      }
      // Refuse further frames at once, so the owner learns of it on its next frame.
      s.channel.close_receiver();
      break;
    }
    ++written;
  }
  input.reset();  // ffmpeg sees the end of its input
  auto status = child.wait();
  if (!error) {
    if (!status)
      error = std::move(status).error().context("wait");
    else if (!status->success())
      error = Error(status->describe()).context("wait");
  }
  LUM_INFO("terminating {}", s.thread_name);
  std::lock_guard lock(s.mutex);
  s.frames_written = written;
  s.writer_error = std::move(error);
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
  impl_->join();
  // Only a run that failed drops its recorder unfinished.
  impl_->remove_if_frameless();
  if (auto e = impl_->error()) LUM_ERROR("{}", impl_->failure(std::move(*e)).joined());
}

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
