#pragma once
// The window's last position, kept in window.ron in the per-user data folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "src/util/error.hpp"

namespace lum {

struct WindowPos {
  std::int32_t x = 0;  // left edge of the outer rectangle, screen pixels
  std::int32_t y = 0;  // top edge
  bool operator==(const WindowPos&) const = default;
};

// The position from window.ron; (0, 0) when the file is missing or unreadable.
WindowPos read_window_pos();
WindowPos read_window_pos(const std::filesystem::path& file);
// Fields other than x and y are skipped.
Result<WindowPos> parse_window_pos(std::string_view text);

// The exact text of window.ron for a position.
std::string window_pos_text(std::int32_t x, std::int32_t y);
Status write_window_pos(std::int32_t x, std::int32_t y);
Status write_window_pos(const std::filesystem::path& file, std::int32_t x, std::int32_t y);

}  // namespace lum
