/*
 * Restores and reads the window's outer position. A saved frame corner is first moved onto a
 * display if it lies on none, then shifted by the frame's top and left border sizes, because the
 * display's own position is treated as the client area's corner. outer_position subtracts the same
 * borders, so a position read at the end of a run and passed back to place_window puts the frame
 * in the same spot, as long as the borders have not changed.
 */
#include "src/main/window_place.hpp"

#include <SDL.h>

#include <vector>

#include "src/util/log.hpp"

namespace lum {
namespace {

constexpr std::string_view log_target = "lumatrope::main::window_place";

struct Borders {
  int top = 0, left = 0;
};

// Zero where the window system reports none (no window manager, or not mapped yet).
Borders borders(const platform::Display& d) {
  int top = 0, left = 0, bottom = 0, right = 0;
  // A nonzero return is SDL's failure; the borders then count as zero for placing and reading
  // alike.
  if (SDL_GetWindowBordersSize(d.sdl_window(), &top, &left, &bottom, &right) != 0) return {};
  return {top, left};
}

}  // namespace

WindowPos onto_a_display(WindowPos pos, std::span<const ScreenRect> displays) {
  if (displays.empty()) return pos;
  for (const ScreenRect& r : displays)
    if (pos.x >= r.x && pos.x < r.x + r.w && pos.y >= r.y && pos.y < r.y + r.h) return pos;
  return {displays.front().x, displays.front().y};
}

std::vector<ScreenRect> display_bounds() {
  std::vector<ScreenRect> out;
  const int n = SDL_GetNumVideoDisplays();
  for (int i = 0; i < n; ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(i, &r) == 0) out.push_back({r.x, r.y, r.w, r.h});
  }
  return out;
}

void place_window(const platform::Display& display, WindowPos pos) {
  const auto screens = display_bounds();
  const WindowPos placed = onto_a_display(pos, screens);
  if (placed != pos) LUM_DEBUG("saved window position ({}, {}) is on no display", pos.x, pos.y);
  const Borders b = borders(display);
  display.set_position({placed.x + b.left, placed.y + b.top});
}

WindowPos outer_position(const platform::Display& display) {
  const auto client = display.position();
  const Borders b = borders(display);
  return {client.x - b.left, client.y - b.top};
}

}  // namespace lum
