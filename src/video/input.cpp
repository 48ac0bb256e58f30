/*
 * Builds scene inputs that each pair an RGB8 texture with a VideoReader running an ffmpeg command
 * line. The open functions create the texture first and start the reader only when that succeeds.
 * update then runs on the GL thread once per rendered frame, copying a reader frame into the
 * texture and handing the buffer back for reuse. A camera that cannot be found is stored as an
 * error inside the setup's command, so the reader reports it later. A video file is checked and,
 * when no size is given, probed before its texture is made.
 */
#include "src/video/input.hpp"

#include <span>

#include "src/platform/camera.hpp"
#include "src/util/log.hpp"
#include "src/util/regular_file.hpp"
#include "src/video/ffmpeg.hpp"
#include "src/video/input_commands.hpp"

namespace lum::video {

namespace gl = platform::gl;

namespace {

constexpr std::string_view log_target = "lumatrope::video::input";

// The device list is read again on every call; the error gives the count, e.g. "among 0 video
// capture devices" when none are attached.
Result<std::vector<std::string>> camera_command(const CameraSource& camera, std::uint16_t run_fps) {
  const std::vector<platform::CameraDevice> devices = platform::list_camera_devices();
  const auto device = platform::find_camera(devices, camera.name, camera.idx);
  if (!device) return failf("no camera named `{}` with index {} among {} video capture devices", camera.name,
                            camera.idx, devices.size());
  // The camera is opened at its own size and rate; the returned command line then converts it to
  // run_fps.
  return camera_reader_argv(platform::camera_input_args(*device, camera.width, camera.height, camera.fps), run_fps);
}

// What a path that is no regular file is instead, for the user to see.
std::string_view kind_of_file(std::filesystem::file_type type) {
  switch (type) {
    case std::filesystem::file_type::directory: return "a folder";
    case std::filesystem::file_type::fifo: return "a FIFO";
    case std::filesystem::file_type::character:
    case std::filesystem::file_type::block: return "a device";
    case std::filesystem::file_type::socket: return "a socket";
    default: return "a special file";
  }
}

// The file must open for reading and be a regular file: a folder is none, and a FIFO
// would hold the scene build until a writer came.
Status check_video_file(const std::filesystem::path& path) {
  // The opened file is used only as a check and closed again at once.
  auto opened = open_regular_file_or_errno(path);
  if (opened) return {};
  std::error_code ec;
  const auto type = std::filesystem::status(path, ec).type();
  // When status fails or the path is a regular file (e.g. one without read permission), the open
  // error is shown; otherwise the path's kind, e.g. "x is a folder, not a video file".
  const std::string why = ec || type == std::filesystem::file_type::regular
                              ? fmt::format("{}: {}", path.string(), opened.error().text)
                              : fmt::format("{} is {}, not a video file", path.string(), kind_of_file(type));
  return std::unexpected(Error("video file not found").caused_by(why));
}

}  // namespace

VideoInput::VideoInput(gl::Texture2D texture, ReaderSetup setup)
    : texture_(std::move(texture)), reader_(std::move(setup)) {}

Result<VideoInput> VideoInput::open(ReaderSetup setup) {
  // A single mip level at the reader's frame size; if this fails no reader thread is ever started.
  auto texture = gl::Texture2D::create(setup.width, setup.height, gl::TextureFormat::Rgb8, gl::Mipmaps::One);
  if (!texture) return std::unexpected(std::move(texture).error().context("the texture of " + setup.label));
  return VideoInput(std::move(*texture), std::move(setup));
}

bool VideoInput::update(const std::atomic<bool>& stop) {
  std::optional<FrameBuffer> frame = reader_.next_frame(stop);
  if (!frame) {
    // A non-lockstep input with no new frame keeps showing its current picture.
    if (!reader_.lockstep()) return true;
    // Lockstep with the reader not drained means only `stop` ended the wait.
    if (!reader_.ended()) return false;  // the stop flag ended the wait
    if (!told_ended_) {
      told_ended_ = true;
      LUM_WARN("{} has ended; its texture keeps the last frame", reader_.label());
    }
    return true;
  }
  const auto bytes = std::as_bytes(std::span(*frame));
  // The whole buffer is uploaded to level 0 as RGB bytes; a failure here stops the program.
  if (auto st = texture_.upload(0, gl::PixelFormat::Rgb, gl::PixelType::U8, bytes); !st)
    panic_with_error(std::move(st).error().context("updating the texture of " + reader_.label()));
  // Returned only after the upload, so the reader can refill it without a new allocation.
  reader_.recycle(std::move(*frame));
  return true;
}

Result<VideoInput> open_camera_input(const CameraSource& camera, std::uint16_t run_fps) {
  ReaderSetup setup{
      .width = camera.width,
      .height = camera.height,
      .lockstep = false,
      .command = camera_command(camera, run_fps),
      .label = "input: " + camera.name,
      .recording = camera.rec ? std::optional(CameraRecording{camera.name, run_fps}) : std::nullopt,
  };
  return VideoInput::open(std::move(setup));
}

Result<VideoInput> open_video_file_input(const std::filesystem::path& path,
                                         std::optional<std::array<std::uint32_t, 2>> size, float ss,
                                         std::uint16_t run_fps, std::optional<float> time_offset) {
  LUM_TRY(check_video_file(path));
  if (!size) {
    // ffprobe runs only when no size was given.
    const auto probed = LUM_TRY(probe_video_size(path));
    size = {probed.first, probed.second};
  }
  if (!path.has_filename()) return fail("file_name");
  // Seconds into the file, e.g. ss 2.5 with an offset of 1 starts at 3.5.
  const float start = ss + time_offset.value_or(0.f);
  ReaderSetup setup{
      .width = (*size)[0],
      .height = (*size)[1],
      .lockstep = true,
      .command = video_file_reader_argv(path, (*size)[0], (*size)[1], start, run_fps),
      .label = "input: " + path.filename().string(),
      .recording = std::nullopt,
  };
  return VideoInput::open(std::move(setup));
}

}  // namespace lum::video
