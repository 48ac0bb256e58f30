#include "src/main/tools.hpp"

#include <future>
#include <string>

#include "src/platform/process.hpp"
#include "src/util/log.hpp"

namespace lum {
namespace {

constexpr std::string_view log_target = "lumatrope";

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    char32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A lead byte whose sequence would run past the end of the text is refused.
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr char32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
    // Each length has a smallest code point, so an overlong form such as C0 80, which decodes to
    // 0, is refused.
    if (cp < min_for_len[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

std::string version_message(std::string_view program) {
  auto out = platform::run_capture({std::string(program), "-version"});
  // A failed start, a failed exit status or output that is not UTF-8 all read as not found.
  if (!out || !out->status.success() || !is_utf8(out->out)) return "not found";
  const auto pos = out->out.find(" Copyright");
  if (pos == std::string::npos) return "version parsing failed";
  return "detected: " + out->out.substr(0, pos);
}

}  // namespace

void detect_tool_version(std::string_view program) {
  LUM_INFO("{} {}", program, version_message(program));
}

void detect_ffmpeg_tools() {
  // get waits for the ffprobe check, so both lines are logged before start-up goes on.
  auto ffprobe = std::async(std::launch::async, [] { return version_message("ffprobe"); });
  detect_tool_version("ffmpeg");
  LUM_INFO("ffprobe {}", ffprobe.get());
}

}  // namespace lum
