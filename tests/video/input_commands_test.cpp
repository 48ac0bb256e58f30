// The command lines of camera and video-file inputs, and the name a camera records under.
#include <gtest/gtest.h>

#include "src/platform/camera.hpp"
#include "src/platform/camera_dshow.hpp"
#include "src/video/input_commands.hpp"

namespace lum::video {
namespace {

using Strings = std::vector<std::string>;

// On dshow, the device is picked by both number ("1") and name ("video=USB Cam"). The camera is
// asked for 60 fps, and the fps filter then resamples to the reader's 30.
TEST(InputCommands, CameraReadersOnDshowAndV4l2) {
  EXPECT_EQ(camera_reader_argv(platform::dshow::camera_input_args("USB Cam", 1, 1280, 720, 60), 30),
            (Strings{"ffmpeg", "-loglevel", "warning", "-nostdin", "-f", "dshow", "-video_device_number", "1",
                     "-video_size", "1280x720", "-framerate", "60", "-i", "video=USB Cam", "-vf",
                     "fps=fps=30, vflip", "-an", "-f", "image2pipe", "-pix_fmt", "rgb24", "-vcodec", "rawvideo", "-"}));
  // On v4l2, the input is the device path, not the name, and there is no device number.
  const platform::CameraDevice cam{"USB Cam", "/dev/video2"};
  EXPECT_EQ(camera_reader_argv(platform::camera_input_args(cam, 640, 480, 15), 60),
            (Strings{"ffmpeg", "-loglevel", "warning", "-nostdin", "-f", "v4l2", "-video_size", "640x480",
                     "-framerate", "15", "-i", "/dev/video2", "-vf", "fps=fps=60, vflip", "-an", "-f", "image2pipe",
                     "-pix_fmt", "rgb24", "-vcodec", "rawvideo", "-"}));
}

TEST(InputCommands, VideoFileReaderStartsAtTheSumOfOffsets) {
  struct Case {
    float start;
    std::string ss;
  };
  // The start is printed in its shortest form: 12 rather than "12.0", and float 0.1 as "0.1".
  // `-stream_loop -1` repeats the file, and `-ss` comes after `-i`.
  for (const Case& c : {Case{0.f, "0"}, Case{2.5f + 10.f, "12.5"}, Case{12.f, "12"}, Case{0.1f, "0.1"}}) {
    EXPECT_EQ(video_file_reader_argv("clips/a b.mp4", 1280, 720, c.start, 30),
              (Strings{"ffmpeg", "-loglevel", "warning", "-nostdin", "-stream_loop", "-1", "-i", "clips/a b.mp4",
                       "-ss", c.ss, "-vf", "scale=1280:720, fps=fps=30, vflip", "-an", "-f", "image2pipe",
                       "-pix_fmt", "rgb24", "-vcodec", "rawvideo", "-"}));
  }
  // A relative path that looks like an option stays a path.
  EXPECT_EQ(video_file_reader_argv("-v.mp4", 2, 2, 0, 1)[7], "./-v.mp4");
}

TEST(InputCommands, CameraRecordingStemIsOneSafeComponent) {
  // Slashes and newlines become "_", and the text after the last dot is dropped as an extension. A
  // stem that would be empty, "." or ".." falls back to "camera".
  const std::pair<std::string, std::string> cases[] = {
      {"USB2.0 Camera", "USB2"},          // the text after the last dot counts as an extension
      {"Integrated Camera", "Integrated Camera"},
      {"a.b.c", "a.b"},
      {"front/left cam", "front_left cam"},
      {"../cam", "camera"},  // ".._cam" has the stem "."
      {"...", "camera"},  // its stem would be ".."
      {"/dev/video0", "_dev_video0"},
      {"cam\nera", "cam_era"},
      {"", "camera"},
      {".", "camera"},
      {"..", "camera"},
      {".hidden", ".hidden"},
  };
  for (const auto& [name, stem] : cases) EXPECT_EQ(camera_recording_stem(name), stem) << name;
}

}  // namespace
}  // namespace lum::video
