// The camera layer's pure parts: device choice, command lines, and the readers of
// ffmpeg's reports (v4l2 formats, and the DirectShow listings) on canned output.
#include <gtest/gtest.h>

#include "src/platform/camera.hpp"
#include "src/platform/camera_dshow.hpp"
#include "tests/support/assert_ok.hpp"

namespace lum::platform {
namespace {

using Strings = std::vector<std::string>;

// Duplicate names are told apart by index. With two "USB2.0 Camera" entries, index 0 gives
// /dev/video2 and index 1 gives /dev/video4. Index 2 runs past both and finds nothing. A name
// differing only in case, or an empty name, also finds nothing.
TEST(CameraDevices, ChosenByNameAndIndexAmongEqualNames) {
  const std::vector<CameraDevice> devices = {
      {"Integrated Camera", "/dev/video0"}, {"USB2.0 Camera", "/dev/video2"}, {"USB2.0 Camera", "/dev/video4"}};
  struct Case {
    std::string name;
    // The index is a std::uint8_t, so the failure message casts it to int; streamed as it is, it
    // would print as a character rather than a number.
    std::uint8_t idx;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"Integrated Camera", 0, "/dev/video0"},
      {"USB2.0 Camera", 0, "/dev/video2"},
      {"USB2.0 Camera", 1, "/dev/video4"},
      {"USB2.0 Camera", 2, std::nullopt},
      {"usb2.0 camera", 0, std::nullopt},  // names match exactly
      {"", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = find_camera(devices, c.name, c.idx);
    // ASSERT ends the test on a mismatch, so *c.path below is only read when both sides hold a
    // value.
    ASSERT_EQ(got.has_value(), c.path.has_value()) << c.name << " " << int(c.idx);
    if (got) {
      EXPECT_EQ(got->path, *c.path);
    }
  }
}

TEST(CameraCommands, V4l2AndDshowArguments) {
  const CameraDevice cam{"USB2.0 Camera", "/dev/video2"};
  // Input arguments are a fragment to splice into a longer ffmpeg command: size as WxH, then a
  // bare frame rate, and the device path last after -i. The formats command is a whole argv that
  // starts with "ffmpeg".
  EXPECT_EQ(camera_input_args(cam, 1280, 720, 30),
            (Strings{"-f", "v4l2", "-video_size", "1280x720", "-framerate", "30", "-i", "/dev/video2"}));
  EXPECT_EQ(camera_formats_argv(cam), (Strings{"ffmpeg", "-f", "v4l2", "-list_formats", "all", "-i", "/dev/video2"}));

  // The device listing still needs an -i, given here as "dummy".
  EXPECT_EQ(dshow::list_devices_argv(), (Strings{"ffmpeg", "-list_devices", "true", "-f", "dshow", "-i", "dummy"}));
  // The device name follows "video=" verbatim, spaces and parentheses included, as a single argv
  // element, so no quoting is applied.
  EXPECT_EQ(dshow::list_options_argv("HD Cam (2)"),
            (Strings{"ffmpeg", "-f", "dshow", "-list_options", "true", "-i", "video=HD Cam (2)"}));
  // -video_device_number comes before size and rate. The named device is still given as
  // "video=<name>" after -i.
  EXPECT_EQ(dshow::camera_input_args("HD Cam", 255, 1920, 1080, 60),
            (Strings{"-f", "dshow", "-video_device_number", "255", "-video_size", "1920x1080", "-framerate", "60", "-i",
                     "video=HD Cam"}));
}

TEST(CameraFormats, V4l2ReportsOnCannedOutput) {
  // Only lines carrying the "[video4linux2,v4l2 @ ...]" prefix are kept, with the prefix and the
  // space after it removed. Trailing spaces and the \r of a CRLF line are dropped, as in "320x240
  // \r" becoming "320x240". The banner and the closing exit line are left out, and kept lines are
  // joined with \n with no final newline.
  const std::string listing =
      "ffmpeg version 5.1.6 Copyright (c) 2000-2024 the FFmpeg developers\n"
      "[video4linux2,v4l2 @ 0x55d0c1a2b3c0] Compressed:       mjpeg :          Motion-JPEG : 1280x720 640x480\n"
      "[video4linux2,v4l2 @ 0x55d0c1a2b3c0] Raw       :     yuyv422 :           YUYV 4:2:2 : 640x480 320x240 \r\n"
      "/dev/video0: Immediate exit requested\n";
  EXPECT_EQ(LUM_ASSERT_OK(parse_camera_formats(listing)),
            "Compressed:       mjpeg :          Motion-JPEG : 1280x720 640x480\n"
            "Raw       :     yuyv422 :           YUYV 4:2:2 : 640x480 320x240");

  struct Case {
    std::string report, error;
  };
  // With no format lines, the error is built from what ffmpeg said. Prefixed messages come first,
  // stripped and joined, without the device's own last line. Failing those, the plain device line
  // is used, without the banner or blank lines. An empty report gives an empty error.
  const Case failures[] = {
      // A metadata node of a UVC camera.
      {"[video4linux2,v4l2 @ 0x1] ioctl(VIDIOC_G_INPUT): Inappropriate ioctl for device\n"
       "[video4linux2,v4l2 @ 0x1] Not a video capture device.\n/dev/video1: No such device\n",
       "ioctl(VIDIOC_G_INPUT): Inappropriate ioctl for device\nNot a video capture device."},
      {"ffmpeg version 5.1\n/dev/video9: No such file or directory\n\n", "/dev/video9: No such file or directory"},
      {"", ""},
  };
  for (const Case& c : failures) {
    const auto got = parse_camera_formats(c.report);
    ASSERT_FALSE(got) << c.report;
    EXPECT_EQ(got.error().joined(), c.error);
  }
}

// What ffmpeg's DirectShow device prints for -list_devices: two cameras, a microphone,
// their alternative names, and a name followed by more text on its line.
constexpr const char* dshow_devices =
    "[dshow @ 000001d2c5f0a1c0] DirectShow video devices (some may be both video and audio devices)\r\n"
    "[dshow @ 000001d2c5f0a1c0]  \"Integrated Webcam\"\r\n"
    "[dshow @ 000001d2c5f0a1c0]     Alternative name \"@device_pnp_\\\\?\\usb#vid_0c45\"\r\n"
    "[dshow @ 000001d2c5f0a1c0]  \"OBS Virtual Camera (2)\"  \r\n"
    "[dshow @ 000001d2c5f0a1c0]  \"Capture Card\" (video)\r\n"
    "[dshow @ 000001d2c5f0a1c0] DirectShow audio devices\r\n"
    "[dshow @ 000001d2c5f0a1c0]  \"Microphone (Realtek \"High\" Audio)\"\r\n"
    "dummy: Immediate exit requested";

TEST(DshowReports, DeviceListing) {
  // A name counts only if the quoted text directly follows the prefix and the closing quote ends
  // the line, apart from trailing spaces. So "Alternative name" and "Capture Card" (video) are
  // skipped. The name runs to the last quote, which keeps the inner quotes of the microphone.
  // Names from the audio section are listed too.
  EXPECT_EQ(LUM_ASSERT_OK(dshow::parse_device_report(dshow_devices)),
            (Strings{"Integrated Webcam", "OBS Virtual Camera (2)", "Microphone (Realtek \"High\" Audio)"}));
  // The section header line itself holds no quoted name; an empty section lists nothing.
  EXPECT_EQ(LUM_ASSERT_OK(dshow::parse_device_report("[dshow @ 0] DirectShow video devices\n[dshow @ 0] Could not "
                                                     "enumerate video devices (or none found).\n")),
            Strings{});
  // Without a "DirectShow ... devices" header the report is an error. Its text is a fixed prefix
  // followed by the whole report.
  const auto no_header = dshow::parse_device_report("dummy: Input/output error");
  ASSERT_FALSE(no_header);
  EXPECT_EQ(no_header.error().text(), "failed to parse ffmpeg output: dummy: Input/output error");
}

TEST(DshowReports, OptionListing) {
  const std::string options =
      "[dshow @ 0000020a] DirectShow video device options (from video devices)\r\n"
      "[dshow @ 0000020a]  Pin \"Capture\" (alternative pin name \"0\")\r\n"
      "[dshow @ 0000020a]   vcodec=mjpeg  min s=1280x720 fps=30 max s=1280x720 fps=30\r\n"
      "video=Integrated Webcam: Immediate exit requested";
  // Unlike the v4l2 parser, option lines keep their \r. Each line loses its prefix and the
  // indentation after it, and the lines are joined with \n. The final exit line is dropped.
  EXPECT_EQ(LUM_ASSERT_OK(dshow::parse_option_report(options)),
            "DirectShow video device options (from video devices)\r\n"
            "Pin \"Capture\" (alternative pin name \"0\")\r\n"
            "vcodec=mjpeg  min s=1280x720 fps=30 max s=1280x720 fps=30\r");
  // A report holding only the exit line succeeds with an empty listing rather than failing.
  EXPECT_EQ(LUM_ASSERT_OK(dshow::parse_option_report("video=x: Immediate exit requested")), "");

  // When the last line is an error instead of the exit line, the prefixed lines become the error
  // text. They are stripped and joined with \n, and the last line itself is left out.
  const auto unknown = dshow::parse_option_report(
      "[dshow @ 01] Could not find video device with name [Microphone] among source devices of type video.\n"
      "[dshow @ 01] Searching for audio device within video devices for Microphone\n"
      "video=Microphone: I/O error");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text(),
            "Could not find video device with name [Microphone] among source devices of type video.\n"
            "Searching for audio device within video devices for Microphone");
}

}  // namespace
}  // namespace lum::platform
