/*
 * Finds the v4l2 video capture nodes listed under /sys/class/video4linux, names each by its card
 * name and sorts them by device number. It then builds ffmpeg command lines that read a camera or
 * list its formats. list_camera_options and list_cameras run that listing through run_capture and
 * pass ffmpeg's stderr to parse_camera_formats. That parser keeps the lines logged by ffmpeg's
 * v4l2 input, and a camera counts as usable only when one of those lines starts with "Raw" or
 * "Compressed".
 */
#include "src/platform/camera.hpp"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>

#include <re2/re2.h>

#include "src/platform/process.hpp"
#include "src/util/fd.hpp"

namespace lum::platform {
namespace {

namespace fs = std::filesystem;

// The number of a "videoN" entry, if it is one.
std::optional<unsigned> video_number(std::string_view entry) {
  // The five-character prefix is dropped next, so "video12" gives 12, while "video", "video1a" and
  // "vbi0" give none.
  if (!entry.starts_with("video")) return std::nullopt;
  entry.remove_prefix(5);
  unsigned n = 0;
  auto [end, ec] = std::from_chars(entry.data(), entry.data() + entry.size(), n);
  // from_chars must consume the whole rest; an empty rest or any trailing characters reject the
  // entry.
  if (entry.empty() || ec != std::errc() || end != entry.data() + entry.size()) return std::nullopt;
  return n;
}

std::string read_card_name(const fs::path& file) {
  std::ifstream in(file);
  std::string name;
  // Only the first line is kept, and an unreadable file leaves the name empty.
  std::getline(in, name);
  while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
  return name;
}

// UVC cameras also make metadata nodes of the same name: only capture nodes count.
bool is_capture_device(const fs::path& node) {
  // The node is opened non-blocking so that the probe does not wait on a busy device.
  const Fd fd(::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return false;
  v4l2_capability cap{};
  if (::ioctl(fd.get(), VIDIOC_QUERYCAP, &cap) != 0) return false;
  // When the driver reports per-node caps, those describe this node. The plain capabilities cover
  // the whole physical device and would make a metadata node look like capture.
  const std::uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  return (caps & V4L2_CAP_VIDEO_CAPTURE) != 0;
}

std::string_view trim_line_breaks(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::vector<CameraDevice> list_camera_devices() {
  std::vector<std::pair<unsigned, CameraDevice>> found;
  std::error_code ec;
  // A missing or unreadable folder sets ec and ends the loop at once, giving an empty list.
  for (const fs::directory_entry& e : fs::directory_iterator("/sys/class/video4linux", ec)) {
    const std::string entry = e.path().filename().string();
    const auto n = video_number(entry);
    if (!n) continue;
    const fs::path node = fs::path("/dev") / entry;
    if (!is_capture_device(node)) continue;
    found.push_back({*n, CameraDevice{read_card_name(e.path() / "name"), node}});
  }
  // The sort is numeric, so video10 comes after video2, where a sort by name would put it before.
  std::ranges::sort(found, {}, &std::pair<unsigned, CameraDevice>::first);
  std::vector<CameraDevice> out;
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

std::optional<CameraDevice> find_camera(std::span<const CameraDevice> devices, std::string_view name,
                                        std::uint8_t idx) {
  unsigned seen = 0;
  for (const CameraDevice& d : devices) {
    if (d.name != name) continue;
    // Only devices of that name are counted: for names A, B, A and idx 1, the second A is
    // returned.
    if (seen++ == idx) return d;
  }
  return std::nullopt;
}

std::vector<std::string> camera_input_args(const CameraDevice& device, std::uint32_t width, std::uint32_t height,
                                           std::uint32_t fps) {
  // For 1280, 720 and 30 this yields -video_size 1280x720 -framerate 30, then -i with the node
  // path.
  return {"-f", "v4l2", "-video_size", fmt::format("{}x{}", width, height), "-framerate", fmt::format("{}", fps),
          "-i", device.path.string()};
}

std::vector<std::string> camera_formats_argv(const CameraDevice& device) {
  return {"ffmpeg", "-f", "v4l2", "-list_formats", "all", "-i", device.path.string()};
}

Result<std::string> parse_camera_formats(std::string_view report) {
  // Group 1 is the text after the log prefix, with trailing blanks and carriage returns trimmed;
  // (?m) lets ^ and $ match at each line.
  static const RE2 prefixed(R"((?m)^\[video4linux2,v4l2 @ [^\]\n]+\][ \t]*(.*?)[ \t\r]*$)");
  const re2::StringPiece whole(report.data(), report.size());
  re2::StringPiece groups[2];
  std::string lines;
  bool has_format = false;
  size_t pos = 0;
  // Matching from pos against the whole report keeps the earlier text as context, so ^ still means
  // a real line start.
  while (pos < report.size() && prefixed.Match(whole, pos, report.size(), RE2::UNANCHORED, groups, 2)) {
    const std::string_view line(groups[1].data(), groups[1].size());
    if (!lines.empty()) lines += '\n';
    lines += line;
    has_format = has_format || line.starts_with("Raw") || line.starts_with("Compressed");
    // The next search starts at the end of the whole match. A match always spans the prefix, so
    // pos always advances.
    pos = static_cast<size_t>(groups[0].data() - report.data()) + groups[0].size();
  }
  if (has_format) return lines;
  // Prefixed lines without any format, such as ffmpeg's own complaint, become the error text.
  if (!lines.empty()) return fail(std::move(lines));
  report = trim_line_breaks(report);
  const size_t last = report.rfind('\n');
  // With no prefixed line at all, the error is the report's last line after trailing line breaks
  // are dropped, or the whole report when it has only one line.
  return fail(std::string(last == std::string_view::npos ? report : report.substr(last + 1)));
}

Result<std::string> list_camera_options(std::string_view name) {
  const std::vector<CameraDevice> devices = list_camera_devices();
  const auto device = find_camera(devices, name, 0);
  if (!device) return failf("could not find video device with name `{}`", name);
  auto run = run_capture(camera_formats_argv(*device));
  // A failure to run ffmpeg is reported under the "ffmpeg" context rather than as a missing
  // format.
  if (!run) return std::unexpected(std::move(run).error().context("ffmpeg"));
  return parse_camera_formats(run->err);
}

Result<std::vector<std::string>> list_cameras() {
  std::vector<std::string> names;
  for (const CameraDevice& device : list_camera_devices()) {
    auto run = run_capture(camera_formats_argv(device));
    if (!run) return std::unexpected(std::move(run).error().context("ffmpeg"));
    // A camera whose report lists no format is left out without an error, while one where ffmpeg
    // cannot be run aborts the whole listing.
    if (parse_camera_formats(run->err)) names.push_back(device.name);
  }
  return names;
}

}  // namespace lum::platform
