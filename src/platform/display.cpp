/*
 * Opens the program's window on SDL. init_video brings up SDL's video subsystem on an X11 or
 * Wayland driver. State::open then sets the framebuffer attributes, creates the window, its icon
 * and an OpenGL context, and checks the GL capabilities. State's destructor undoes whatever steps
 * were done, in reverse order. Display::create owns that State, and every Display method works on
 * its window, so the methods need a Display returned by create and not moved from.
 */
#include "src/platform/display.hpp"

#include <SDL.h>

#include <cstdlib>

#include "src/platform/gl/capabilities.hpp"
#include "src/platform/icon.hpp"
#include "src/util/log.hpp"

namespace lum::platform {
namespace {
constexpr std::string_view log_target = "lumatrope::platform::display";

std::string sdl_error(std::string_view what) { return fmt::format("{}: {}", what, SDL_GetError()); }

// SDL's own choice may fall back to its offscreen driver, whose windows nobody sees;
// only real display servers are tried, and only those the environment points at.
Status init_video() {
  // Set before the subsystem starts, so the video subsystem installs no handlers of its own for
  // SIGINT and SIGTERM.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const auto candidates = video_driver_candidates(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
  if (candidates.empty()) return fail("no display server: neither DISPLAY nor WAYLAND_DISPLAY is set");
  std::string errors;
  for (const auto& driver : candidates) {
    // OVERRIDE priority makes this driver win over an SDL_VIDEODRIVER set in the environment;
    // candidates are tried x11 first, then wayland.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
    // A busy X server now and then refuses a connection that the next attempt gets.
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        LUM_DEBUG("video driver: {}", SDL_GetCurrentVideoDriver());
        return {};
      }
    }
    // Only SDL's error from a driver's last attempt is kept, one line per driver, and the lines
    // together form the failure.
    if (!errors.empty()) errors += '\n';
    errors += sdl_error(fmt::format("video driver {}", driver));
  }
  return fail(std::move(errors));
}

void set_gl_attributes() {
  // Reset first so attributes set earlier in the process do not carry over into this context.
  SDL_GL_ResetAttributes();
  // Asks for a double-buffered, single-sampled RGBA8 framebuffer that is sRGB-capable, with 24-bit
  // depth and 8-bit stencil.
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, 1);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
  SDL_GL_SetAttribute(SDL_GL_STEREO, 0);
  SDL_GL_SetAttribute(SDL_GL_FLOATBUFFERS, 0);
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  // No version or profile: the driver's default context.
}

void set_icon(SDL_Window* window) {
  const IconPixels& px = icon_pixels();
  // The surface wraps the icon bytes without copying them. The pitch is three bytes per RGB24
  // pixel, and const_cast is needed only because SDL takes a non-const pointer.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(px.data()), icon_size, icon_size, 24,
                                                      icon_size * 3, SDL_PIXELFORMAT_RGB24);
  if (s == nullptr) return;  // no icon of our own then
  SDL_SetWindowIcon(window, s);
  SDL_FreeSurface(s);
}

}  // namespace

std::vector<std::string> video_driver_candidates(const char* display, const char* wayland_display) {
  std::vector<std::string> out;
  // An empty variable counts as unset; with both set, x11 is listed before wayland.
  if (display != nullptr && *display != '\0') out.emplace_back("x11");
  if (wayland_display != nullptr && *wayland_display != '\0') out.emplace_back("wayland");
  return out;
}

// Each handle stays null, and video stays false, until its step succeeds, so the destructor frees
// only what was made.
struct Display::State {
  bool video = false;
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;

  ~State() {
    // Context before its window, the window before the video subsystem.
    if (context != nullptr) SDL_GL_DeleteContext(context);
    if (window != nullptr) SDL_DestroyWindow(window);
    if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  Status open(uint32_t width, uint32_t height) {
    LUM_TRY(init_video());
    // Set right after the subsystem starts, so a failure in any later step still has the
    // destructor quit it.
    video = true;
    set_gl_attributes();
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    window = SDL_CreateWindow("Lumatrope", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) return fail(sdl_error("creating the window"));
    set_icon(window);
    context = SDL_GL_CreateContext(window);
    if (context == nullptr) return fail(sdl_error("creating the OpenGL context"));
    if (SDL_GL_MakeCurrent(window, context) != 0) return fail(sdl_error("making the OpenGL context current"));
    // A refused swap interval is only logged; the window still works under the driver's default.
    if (SDL_GL_SetSwapInterval(0) != 0) LUM_DEBUG("{}", sdl_error("turning vsync off"));
    // Runs once the context is current, so later callers read the asked drawable size.
    fit_drawable(w, h);
    LUM_TRY(gl::check_capabilities());
    gl::enable_seamless_cube_maps();
    return {};
  }

  // Where the window system counts in points (HiDPI), the window is resized so that
  // its drawable has the asked number of pixels.
  void fit_drawable(int w, int h) {
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window, &dw, &dh);
    // A zero size or an exact match needs no change. Otherwise the window is scaled: asking
    // 800x600 when the drawable is 1600x1200 for an 800x600 window gives a 400x300 window.
    if (dw <= 0 || dh <= 0 || (dw == w && dh == h)) return;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    // The products are widened to 64 bits so that large sizes cannot overflow int before the
    // division.
    SDL_SetWindowSize(window, static_cast<int>(static_cast<int64_t>(w) * ww / dw),
                      static_cast<int>(static_cast<int64_t>(h) * wh / dh));
  }
};

Result<Display> Display::create(uint32_t width, uint32_t height) {
  auto state = std::make_unique<State>();
  if (auto s = state->open(width, height); !s) {
    // Resetting here runs the destructor before the error returns, so a failed create leaves no
    // window, context or subsystem open.
    state.reset();  // nothing stays open
    return std::unexpected(std::move(s).error().context("Failed to initialize display"));
  }
  return Display(std::move(state));
}

Display::Display(std::unique_ptr<State> state) : state_(std::move(state)) {}
Display::Display(Display&&) noexcept = default;
Display& Display::operator=(Display&&) noexcept = default;
Display::~Display() = default;

void Display::swap() const { SDL_GL_SwapWindow(state_->window); }

DrawableSize Display::drawable_size() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(state_->window, &w, &h);
  return {static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
}

WindowPosition Display::position() const {
  WindowPosition p;
  SDL_GetWindowPosition(state_->window, &p.x, &p.y);
  return p;
}

void Display::set_position(WindowPosition pos) const { SDL_SetWindowPosition(state_->window, pos.x, pos.y); }

// SDL's display index of the window; a negative error value from SDL is passed through unchanged.
int Display::monitor() const { return SDL_GetWindowDisplayIndex(state_->window); }

bool Display::fullscreen() const {
  // Either kind of fullscreen counts here, exclusive or desktop.
  return (SDL_GetWindowFlags(state_->window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

Status Display::set_fullscreen(std::optional<int> monitor) const {
  if (!monitor) {
    if (SDL_SetWindowFullscreen(state_->window, 0) != 0) return fail(sdl_error("leaving fullscreen"));
    return {};
  }
  SDL_Rect bounds;
  // An index SDL does not know fails here, before the window is moved.
  if (SDL_GetDisplayBounds(*monitor, &bounds) != 0) return fail(sdl_error(fmt::format("monitor {}", *monitor)));
  // The desktop-resolution fullscreen goes to the monitor the window is on.
  SDL_SetWindowPosition(state_->window, bounds.x, bounds.y);
  // Desktop fullscreen keeps the monitor's current mode, so no video mode change happens.
  if (SDL_SetWindowFullscreen(state_->window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
    return fail(sdl_error("entering fullscreen"));
  return {};
}

uint32_t Display::window_id() const { return SDL_GetWindowID(state_->window); }
SDL_Window* Display::sdl_window() const { return state_->window; }

}  // namespace lum::platform
