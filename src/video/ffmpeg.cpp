/*
 * Builds ffprobe and ffmpeg command lines, runs them through platform::run_capture and turns their
 * printed text into numbers or yes-no answers. Every file argument goes through path_arg. The
 * length and size probes turn each failure into an Error whose message names the file; the two
 * boolean checks return false on any failure and log what they read.
 */
#include "src/video/ffmpeg.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

#include "src/platform/process.hpp"
#include "src/util/debug_text.hpp"
#include "src/util/log.hpp"

namespace lum::video {
namespace {

constexpr std::string_view log_target = "lumatrope::video::ffmpeg";

std::string_view trim_line_breaks(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// An unsigned 32-bit decimal with an optional leading "+", digits only.
Result<std::uint32_t> parse_u32(std::string_view s) {
  // Examples: "+42" gives 42; "+" and "" fail as empty; "-1" and "12a" fail as invalid digits;
  // "4294967296" fails as too large.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return fail("cannot parse integer from empty string");
  std::uint32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec == std::errc::result_out_of_range) return fail("number too large to fit in target type");
  if (ec != std::errc() || end != s.data() + s.size()) return fail("invalid digit found in string");
  return v;
}

// ffprobe printing the file's duration in seconds, its own messages at `level`.
std::vector<std::string> duration_probe(const std::filesystem::path& file, std::string level) {
  return {"ffprobe", "-v", std::move(level), "-show_entries", "format=duration",
          "-of", "default=noprint_wrappers=1:nokey=1", path_arg(file)};
}

// ffprobe's message about `file`, naming it when ffprobe did not.
Error about_file(const std::filesystem::path& file, std::string_view message) {
  const std::string name = file.string();
  // The name is prefixed only when the message does not already contain it, so it appears once.
  if (message.find(name) != std::string_view::npos) return Error(std::string(message));
  return Error(fmt::format("{}: {}", name, message));
}

}  // namespace

std::string path_arg(const std::filesystem::path& p) {
  std::string s = p.string();
  // Example: "-in.wav" becomes "./-in.wav"; only relative paths are rewritten.
  if (p.is_relative() && s.starts_with('-')) return "./" + s;
  return s;
}

std::string seconds_arg(float seconds) {
  char buf[64];
  // The fixed format with no precision gives the shortest digits that read back as the same float,
  // so 2.5f prints "2.5". If the buffer is too small, the fmt form is used instead.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, seconds, std::chars_format::fixed);
  if (ec != std::errc()) return fmt::format("{}", seconds);
  return std::string(buf, end);
}

std::string debug_list(const std::vector<std::string>& args) { return lum::debug_list(args); }

std::string debug_command(const std::vector<std::string>& argv) {
  std::string out;
  for (size_t i = 0; i < argv.size(); ++i) {
    if (i) out += ' ';
    out += debug_quoted(argv[i]);
  }
  return out;
}

std::vector<std::string> duration_probe_argv(const std::filesystem::path& file) {
  return duration_probe(file, "quiet");
}

std::vector<std::string> video_size_probe_argv(const std::filesystem::path& file) {
  return {"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
          "stream=width,height", "-of", "csv=s=x:p=0", path_arg(file)};
}

Result<float> audio_file_len_sec(const std::filesystem::path& file) {
  std::error_code ec;
  // The error_code overload keeps a filesystem error from throwing, and such a file counts as
  // missing.
  if (!std::filesystem::exists(file, ec)) return failf("audio file doesn't exist: {}", file.string());
  auto out = platform::run_capture(duration_probe_argv(file));
  if (!out) return std::unexpected(std::move(out).error().context("ffprobe not found"));
  // Both this case and a failure to start carry the context "ffprobe not found", with ffprobe's
  // own reason beneath.
  if (!out->status.success()) {
    // The probe runs quiet; asked again with its errors on, ffprobe says why.
    auto again = platform::run_capture(duration_probe(file, "error"));
    // If the second run fails to start or prints nothing, the first run's exit status becomes the
    // message.
    const std::string_view said = again ? trim_line_breaks(again->err) : std::string_view();
    Error why = said.empty() ? about_file(file, "ffprobe ended with " + out->status.describe()) : about_file(file, said);
    return std::unexpected(std::move(why).context("ffprobe not found"));
  }
  const std::string_view text = trim_line_breaks(out->out);
  float len = 0;
  // The whole trimmed text must parse as a float: "12.5" gives 12.5, while "12.5s" or an empty
  // line is an error.
  auto [end, pec] = std::from_chars(text.data(), text.data() + text.size(), len);
  if (text.empty() || pec != std::errc() || end != text.data() + text.size()) {
    // "N/A": a file without a single sample frame has no duration.
    Error why = text == "N/A" ? about_file(file, "the file holds no sound (ffprobe gives its duration as N/A)")
                              : about_file(file, "invalid float literal: " + debug_quoted(text));
    return std::unexpected(std::move(why).context("audio_file_len_sec"));
  }
  return len;
}

Result<std::pair<std::uint32_t, std::uint32_t>> parse_video_size(std::string_view text) {
  // The first line only, without the empty fields ffprobe adds after rotation
  // metadata ("320x240x").
  text = trim_line_breaks(text.substr(0, text.find('\n')));
  while (text.ends_with('x')) text.remove_suffix(1);
  const auto x = text.find('x');
  if (x == std::string_view::npos || text.find('x', x + 1) != std::string_view::npos)
    return fail("size must have format WxH");
  auto w = parse_u32(text.substr(0, x));
  if (!w) return std::unexpected(std::move(w).error().context("width"));
  auto h = parse_u32(text.substr(x + 1));
  if (!h) return std::unexpected(std::move(h).error().context("height"));
  return std::pair{*w, *h};
}

Result<std::pair<std::uint32_t, std::uint32_t>> probe_video_size(const std::filesystem::path& file) {
  auto out = platform::run_capture(video_size_probe_argv(file));
  if (!out) return std::unexpected(std::move(out).error().context("ffprobe"));
  // Unlike the duration probe, this one runs at error level, so its stderr already holds the
  // reason.
  if (!out->status.success()) {
    const std::string_view said = trim_line_breaks(out->err);
    Error e = said.empty() ? about_file(file, "ffprobe ended with " + out->status.describe()) : about_file(file, said);
    return std::unexpected(std::move(e).context("ffprobe"));
  }
  // Nothing printed, yet no failure: ffprobe found no video stream to report.
  if (trim_line_breaks(out->out).empty())
    return std::unexpected(about_file(file, "the file has no video stream").context("size must have format WxH"));
  // The untrimmed output is passed on, since parse_video_size trims it itself.
  return parse_video_size(out->out);
}

bool has_playable_duration(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  auto out = platform::run_capture(duration_probe_argv(file));
  if (!out || !out->status.success()) return false;
  const std::string_view text = trim_line_breaks(out->out);
  double secs = 0;
  auto [end, pec] = std::from_chars(text.data(), text.data() + text.size(), secs);
  // Anything other than a finite positive number, such as "N/A" or "0", gives false.
  const bool ok = pec == std::errc() && end == text.data() + text.size() && std::isfinite(secs) && secs > 0;
  // The text is logged whether or not it passed.
  LUM_DEBUG("duration of {}: {}", file.string(), debug_quoted(text));
  return ok;
}

bool decodes_first_frame(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  // -nostdin keeps ffmpeg from reading the console. It decodes one frame of the first video stream
  // into the null muxer, so no file is written.
  auto out = platform::run_capture({"ffmpeg", "-nostdin", "-v", "error", "-i", path_arg(file), "-map", "0:v:0",
                                    "-frames:v", "1", "-f", "null", "-"});
  if (!out) return false;
  LUM_DEBUG("first frame of {}: {} {}", file.string(), out->status.describe(), debug_quoted(out->err));
  // Only the exit status decides the result; the logged stderr is there for diagnosis.
  return out->status.success();
}

}  // namespace lum::video
