/*
 * Turns SDL events into changes of the run state: window close and quit stop the run, mouse events
 * feed the iMouse uniforms and the field of view, and keys drive pause, stepping, fullscreen,
 * screenshots and the scene view. Input from a window other than the display's is ignored. After
 * every event, finish_event applies a pending fullscreen change and checks the hot-reload.
 */
#include "src/main/events.hpp"

#include <SDL.h>

#include <string>
#include <vector>

#include "src/main/events_view.hpp"
#include "src/main/hot_reload.hpp"
#include "src/util/log.hpp"

namespace lum {
namespace {

constexpr std::string_view log_target = "lumatrope::main::events";

// With no display, events from any window are accepted.
bool ours(const RunState& s, std::uint32_t window_id) {
  return s.display == nullptr || window_id == s.display->window_id();
}

// Paused: render exactly one frame `delta` frames away, then pause again.
void step(RunState& s, std::int32_t delta) {
  // Stepping works only while paused: it unpauses, resumes playback and sets step_pending for the
  // single frame.
  if (!s.paused) return;
  s.paused = false;
  notify_playback(s, false);
  s.step_pending = true;
  // At 60 target fps, J passes -601 and L 599; comma passes -2 and period 0.
  s.set_frame(s.inputs.uniforms.frame + delta);
}

// Without a window, the run's configured height stands in for the client height.
float client_height(const RunState& s) {
  if (s.display == nullptr) return static_cast<float>(s.height);
  int w = 0, h = 0;
  SDL_GetWindowSize(s.display->sdl_window(), &w, &h);
  return static_cast<float>(h);
}

void on_mouse_motion(RunState& s, const SDL_MouseMotionEvent& e) {
  s.cursor_x = static_cast<float>(e.x);
  // Flips y to count from the bottom: at height 720, e.y 0 becomes 719.
  s.cursor_y = client_height(s) - 1.f - static_cast<float>(e.y);
  auto& u = s.inputs.uniforms;
  // The mouse position follows the cursor only while the left button is held.
  if (u.z_pressed) u.mouse_pos = {s.cursor_x, s.cursor_y};
}

// iMouse: z_pressed is "button held", w_pressed is "clicked in this tick".
void on_left_button(RunState& s, bool pressed) {
  auto& u = s.inputs.uniforms;
  u.z_pressed = pressed;
  u.w_pressed = pressed;
  u.mouse_pos = {s.cursor_x, s.cursor_y};
  // The click position changes only on press; release keeps it.
  if (pressed) u.mouse_click = {s.cursor_x, s.cursor_y};
}

void on_wheel(RunState& s, const SDL_MouseWheelEvent& e) {
  if (s.scene == nullptr || e.y == 0) return;
  // A flipped wheel reports inverted values, so its sign is turned back.
  const float lines = static_cast<float>(e.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.y : e.y);
  // The keyboard's state now, not that of the last key event: Ctrl may have been pressed
  // or released while another window had the focus.
  const bool ctrl = (SDL_GetModState() & KMOD_CTRL) != 0;
  // Without Ctrl, two lines up narrow the field of view by 10 degrees; with Ctrl, by 2.
  const float factor = ctrl ? 1.f : 5.f;
  SceneView& v = s.scene->view();
  change_fov(v, -(factor * lines * one_degree));
  v.render_fov = v.render_mode == 1 ? half_pi : v.fov;
}

void on_window_event(RunState& s, const SDL_WindowEvent& e) {
  if (!ours(s, e.windowID)) return;
  switch (e.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // A zero height is skipped, so the aspect ratio never divides by zero.
      if (s.scene != nullptr && e.data2 != 0)
        s.scene->view().aspect = static_cast<float>(e.data1) / static_cast<float>(e.data2);
      break;
    case SDL_WINDOWEVENT_CLOSE: s.stop(); break;
    default: break;
  }
}

}  // namespace

// Either the left or the right key of a modifier sets its bit.
std::uint32_t modifier_bits(std::uint16_t m) {
  std::uint32_t bits = 0;
  if ((m & KMOD_SHIFT) != 0) bits |= mod_shift;
  if ((m & KMOD_CTRL) != 0) bits |= mod_ctrl;
  if ((m & KMOD_ALT) != 0) bits |= mod_alt;
  if ((m & KMOD_GUI) != 0) bits |= mod_logo;
  return bits;
}

void handle_key(RunState& s, SDL_Scancode key, bool pressed) {
  // View keys track both press and release and take precedence over every other binding.
  if (auto vk = view_key_for(key)) {
    if (s.scene != nullptr) s.scene->view().view_keys[static_cast<std::size_t>(*vk)] = pressed;
    return;
  }
  if (!pressed) return;
  const std::int32_t ten_seconds = static_cast<std::int32_t>(s.target_fps) * 10;
  switch (key) {
    case SDL_SCANCODE_ESCAPE:
      // While recording, Escape stops only with Ctrl held.
      if (!s.recording || (s.modifiers & mod_ctrl) != 0) s.stop();
      break;
    case SDL_SCANCODE_K:
      s.paused = !s.paused;
      notify_playback(s, s.paused);
      break;
    case SDL_SCANCODE_J: step(s, -ten_seconds - 1); break;
    case SDL_SCANCODE_L: step(s, ten_seconds - 1); break;
    case SDL_SCANCODE_COMMA: step(s, -2); break;
    case SDL_SCANCODE_PERIOD: step(s, 0); break;
    case SDL_SCANCODE_F5:
      if (s.reload != nullptr) s.reload->request_now();
      break;
    case SDL_SCANCODE_F11:
      // Ctrl+F11 moves to the next monitor and plain F11 toggles. Any other modifiers change
      // neither, but the current state is still applied again.
      if (s.modifiers == mod_ctrl) ++s.fullscreen_monitor;
      else if (s.modifiers == 0) s.fullscreen = !s.fullscreen;
      s.fullscreen_requested = true;
      break;
    case SDL_SCANCODE_F12: s.screenshot_requested = true; break;
    case SDL_SCANCODE_SPACE:
      // Space is ignored while the view is recording.
      if (s.scene != nullptr && !s.scene->view().recording) toggle_render_mode(s.scene->view());
      break;
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_DOWN:
      // Arrow keys change the field of view only in render mode 0.
      if (s.scene != nullptr && s.scene->view().render_mode == 0) {
        SceneView& v = s.scene->view();
        change_fov(v, key == SDL_SCANCODE_UP ? -one_degree : one_degree);
        v.render_fov = v.fov;
      }
      break;
    case SDL_SCANCODE_1:
    case SDL_SCANCODE_2:
    case SDL_SCANCODE_3:
    case SDL_SCANCODE_4:
    case SDL_SCANCODE_5:
      // Keys 1 to 5 select stereo modes 0 to 4.
      if (s.scene != nullptr) s.scene->view().stereo_mode = static_cast<std::uint32_t>(key - SDL_SCANCODE_1);
      break;
    default: break;
  }
}

void handle_event(RunState& s, const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: s.stop(); break;
    case SDL_WINDOWEVENT: on_window_event(s, e.window); break;
    case SDL_MOUSEMOTION:
      if (ours(s, e.motion.windowID)) on_mouse_motion(s, e.motion);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (ours(s, e.button.windowID) && e.button.button == SDL_BUTTON_LEFT)
        on_left_button(s, e.type == SDL_MOUSEBUTTONDOWN);
      break;
    case SDL_MOUSEWHEEL:
      if (ours(s, e.wheel.windowID)) on_wheel(s, e.wheel);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      s.modifiers = modifier_bits(e.key.keysym.mod);
      handle_key(s, e.key.keysym.scancode, e.type == SDL_KEYDOWN);
      break;
    default: break;
  }
  // Runs after every event, including the ones ignored above.
  finish_event(s);
}

void apply_fullscreen(RunState& s) {
  if (s.display == nullptr) return;
  if (!s.fullscreen) {
    if (auto st = s.display->set_fullscreen(std::nullopt); !st) panic_with_error(st.error());
    return;
  }
  // The display names are gathered only for the log line.
  const int count = SDL_GetNumVideoDisplays();
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetDisplayName(i);
    names.emplace_back(name != nullptr ? name : "");
  }
  LUM_INFO("going fullscreen on monitor {} of [{}]", s.fullscreen_monitor, fmt::join(names, ", "));
  if (count <= 0) {
    LUM_WARN("no monitor to go fullscreen on: {}", SDL_GetError());
    return;
  }
  // The monitor count wraps around: monitor 3 with two displays becomes display 1.
  const int monitor = static_cast<int>(s.fullscreen_monitor % static_cast<std::uint64_t>(count));
  if (auto st = s.display->set_fullscreen(monitor); !st) panic_with_error(st.error());
}

void finish_event(RunState& s) {
  if (s.fullscreen_requested) {
    // The flag is cleared before applying, so a failed request is not retried on every later
    // event.
    s.fullscreen_requested = false;
    apply_fullscreen(s);
  }
  check_reload(s);
}

}  // namespace lum
