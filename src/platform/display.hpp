#pragma once
// The window with its OpenGL context: created once at start-up on the main thread and
// handed to the run, which draws through it, swaps it and reaches the window through it.
// The event pump is SDL's; the run polls it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/util/error.hpp"

struct SDL_Window;

namespace lum::platform {

struct WindowPosition {
  int x = 0;
  int y = 0;
  bool operator==(const WindowPosition&) const = default;
};

struct DrawableSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const DrawableSize&) const = default;
};

// Video drivers worth trying for the given environment values: x11 when DISPLAY is set,
// wayland when WAYLAND_DISPLAY is. Never SDL's invisible drivers.
std::vector<std::string> video_driver_candidates(const char* display, const char* wayland_display);

class Display {
 public:
  // A visible "Lumatrope" window whose drawable is width x height pixels, with a current
  // GL context (vsync off, seamless cube maps). Errors carry "Failed to initialize display".
  static Result<Display> create(uint32_t width, uint32_t height);

  Display(Display&&) noexcept;
  Display& operator=(Display&&) noexcept;
  ~Display();

  void swap() const;
  DrawableSize drawable_size() const;
  WindowPosition position() const;
  void set_position(WindowPosition pos) const;
  // Index of the monitor the window is on.
  int monitor() const;
  bool fullscreen() const;
  // Fullscreen on the given monitor (desktop resolution), or back to windowed with none.
  Status set_fullscreen(std::optional<int> monitor) const;
  // For matching the run's window events.
  uint32_t window_id() const;
  SDL_Window* sdl_window() const;

 private:
  struct State;
  explicit Display(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace lum::platform
