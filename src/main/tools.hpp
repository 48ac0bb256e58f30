#pragma once
// Start-up probes of the outside programs the run needs.
#include <string_view>

namespace lum {

// Runs `program -version` (found on PATH) and logs one info line: "<program> detected:
// <text before ' Copyright'>", "<program> not found" (cannot start, fails, or prints
// text that is not UTF-8) or "<program> version parsing failed". Never fails.
void detect_tool_version(std::string_view program);

// detect_tool_version of ffmpeg, then of ffprobe: both run at once, so start-up waits
// for the slower of the two only; the lines keep that order.
void detect_ffmpeg_tools();

}  // namespace lum
