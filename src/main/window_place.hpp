#pragma once
// The window's outer position (its frame's top-left corner, in screen pixels): restored
// from window.ron at the start of a run and saved at its end.
#include <span>

#include "src/config/window_pos.hpp"
#include "src/platform/display.hpp"

namespace lum {

struct ScreenRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// A position whose corner lies on none of the displays goes to the first (primary)
// display's top-left corner, so a window saved on a monitor that is gone stays visible.
WindowPos onto_a_display(WindowPos pos, std::span<const ScreenRect> displays);

// The bounds of every display, primary first.
std::vector<ScreenRect> display_bounds();

// Places the window's frame at the position (moved onto a display when needed).
void place_window(const platform::Display& display, WindowPos pos);
// The window frame's top-left corner.
WindowPos outer_position(const platform::Display& display);

}  // namespace lum
