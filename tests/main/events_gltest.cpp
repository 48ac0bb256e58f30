// The run's event handler driven by synthetic SDL events on a real window (Xvfb in CI):
// each case pushes its events, runs one frame tick and checks the run state.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "src/main/events_view.hpp"
#include "src/main/frame_tick.hpp"
#include "src/main/run_state.hpp"
#include "src/util/log.hpp"
#include "tests/main/run_test_scene.hpp"
#include "tests/support/temp_dir.hpp"

namespace lum {
namespace {

// The keycode follows the scancode, as a real key event carries both; mod defaults to no
// modifiers.
SDL_Event key(SDL_Scancode code, bool down = true, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = code;
  e.key.keysym.sym = SDL_GetKeyFromScancode(code);
  e.key.keysym.mod = mod;
  return e;
}

// y and preciseY carry the same line count; under the normal direction a positive count scrolls
// up.
SDL_Event wheel(Sint32 lines) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = lines;
  e.wheel.preciseY = static_cast<float>(lines);
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  return e;
}

SDL_Event button(Uint8 which, bool down, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = which;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  return e;
}

SDL_Event motion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

SDL_Event window_event(Uint8 which, int d1 = 0, int d2 = 0) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = which;
  e.window.data1 = d1;
  e.window.data2 = d2;
  return e;
}

constexpr float deg = one_degree;
// The mouse cases expect y flipped against this height, so a press at screen row y lands at height
// - 1 - y.
constexpr int width = 64, height = 48;

// setup runs after the queue is flushed and before the events are pushed; check sees the run state
// and the scene after one frame tick.
struct Case {
  std::string name;
  std::function<void(RunState&)> setup;
  std::vector<SDL_Event> events;
  std::function<void(RunState&, const test::ColourScene&)> check;
};

const SceneView& view_of(RunState& s) { return s.scene->view(); }

std::vector<Case> cases() {
  // Both the run state and the scene's view carry the recording flag.
  const auto recording = [](RunState& s) {
    s.recording = true;
    s.scene->view().recording = true;
  };
  // Frame 300 at 10 s is ten seconds in at the 30 fps that EveryCase sets; the pause is what lets
  // the step keys act.
  const auto paused_at_300 = [](RunState& s) {
    s.inputs.uniforms.frame = 300;
    s.inputs.uniforms.time = 10.f;
    s.paused = true;
  };
  // The expected frames are 299 moved by the step: 300 frames (ten seconds at 30 fps) for j and l,
  // one frame for comma and period, so j gives -1 and l gives 599. After the step the counter sits
  // one past the shown frame.
  const auto step_case = [&](std::string name, SDL_Scancode code, std::int32_t shown) {
    return Case{name, paused_at_300, {key(code)}, [shown](RunState& s, const test::ColourScene& sc) {
                  EXPECT_EQ(sc.frames, std::vector<std::int32_t>{shown});
                  EXPECT_EQ(s.inputs.uniforms.frame, shown + 1);
                  EXPECT_EQ(s.inputs.uniforms.time, frame_time(0.0, 0, shown + 1, 30));
                  EXPECT_TRUE(s.paused);
                  EXPECT_FALSE(s.step_pending);
                }};
  };
  return {
      {"escape stops a live run", {}, {key(SDL_SCANCODE_ESCAPE)}, [](RunState& s, auto&) { EXPECT_TRUE(s.stopping()); }},
      {"escape alone does not stop a recording", recording, {key(SDL_SCANCODE_ESCAPE)},
       [](RunState& s, auto&) { EXPECT_FALSE(s.stopping()); }},
      {"ctrl+escape stops a recording", recording, {key(SDL_SCANCODE_ESCAPE, true, KMOD_LCTRL)},
       [](RunState& s, auto&) { EXPECT_TRUE(s.stopping()); }},
      {"the window's close request stops", {}, {window_event(SDL_WINDOWEVENT_CLOSE)},
       [](RunState& s, auto&) { EXPECT_TRUE(s.stopping()); }},
      {"k pauses before the redraw, which then renders nothing", {}, {key(SDL_SCANCODE_K)},
       [](RunState& s, const test::ColourScene& sc) {
         EXPECT_TRUE(s.paused);
         EXPECT_TRUE(sc.frames.empty());
         EXPECT_EQ(s.inputs.uniforms.frame, 0);
       }},
      {"k again resumes", paused_at_300, {key(SDL_SCANCODE_K)},
       [](RunState& s, const test::ColourScene& sc) {
         EXPECT_FALSE(s.paused);
         EXPECT_EQ(sc.frames, std::vector<std::int32_t>{300});
       }},
      {"step keys while running do nothing",
       [](RunState& s) { s.inputs.uniforms.frame = 300; },
       {key(SDL_SCANCODE_J), key(SDL_SCANCODE_L), key(SDL_SCANCODE_COMMA), key(SDL_SCANCODE_PERIOD)},
       [](RunState& s, const test::ColourScene& sc) {
         // While running, the step keys leave the counter alone, so the one frame drawn is frame
         // 300.
         EXPECT_EQ(sc.frames, std::vector<std::int32_t>{300});
         EXPECT_FALSE(s.paused);
       }},
      step_case("j shows the frame ten seconds back", SDL_SCANCODE_J, -1),
      step_case("l shows the frame ten seconds on", SDL_SCANCODE_L, 599),
      step_case("comma shows the frame before", SDL_SCANCODE_COMMA, 298),
      step_case("period shows the next frame", SDL_SCANCODE_PERIOD, 300),
      {"f11 with num lock on still goes fullscreen", {}, {key(SDL_SCANCODE_F11, true, KMOD_NUM)},
       [](RunState& s, auto&) {
         // Num lock does not count as a modifier for F11. fullscreen_requested is false after the
         // tick, so the tick itself has switched the display.
         EXPECT_TRUE(s.fullscreen);
         EXPECT_TRUE(s.display->fullscreen());
         EXPECT_FALSE(s.fullscreen_requested);
       }},
      {"f11 twice comes back windowed", {}, {key(SDL_SCANCODE_F11), key(SDL_SCANCODE_F11)},
       [](RunState& s, auto&) {
         EXPECT_FALSE(s.fullscreen);
         EXPECT_FALSE(s.display->fullscreen());
       }},
      {"ctrl+f11 picks the next monitor without going fullscreen", {},
       {key(SDL_SCANCODE_F11, true, KMOD_RCTRL | KMOD_CAPS)},
       [](RunState& s, auto&) {
         // Caps lock beside ctrl changes nothing either; ctrl+F11 moves fullscreen_monitor from 0
         // to 1 and leaves the window as it was.
         EXPECT_EQ(s.fullscreen_monitor, 1u);
         EXPECT_FALSE(s.fullscreen);
         EXPECT_FALSE(s.display->fullscreen());
       }},
      {"shift+f11 does neither", {}, {key(SDL_SCANCODE_F11, true, KMOD_LSHIFT)},
       [](RunState& s, auto&) {
         EXPECT_EQ(s.fullscreen_monitor, 0u);
         EXPECT_FALSE(s.fullscreen);
       }},
      {"f12 asks for a screenshot", {}, {key(SDL_SCANCODE_F12)},
       [](RunState& s, auto&) {
         EXPECT_FALSE(s.screenshot_requested);  // served by the redraw
         // finish waits for the sink, so the file exists when checked; it lands in the case's
         // temporary working directory.
         ASSERT_TRUE(s.sink->finish());
         EXPECT_TRUE(std::filesystem::exists("screenshot.jpg"));
       }},
      {"space switches to 360 and back", {}, {key(SDL_SCANCODE_SPACE)},
       [](RunState& s, auto&) {
         // 360 mode draws at half_pi while fov keeps its default of 60 degrees (1.0471976 rad).
         EXPECT_EQ(view_of(s).render_mode, 1u);
         EXPECT_FLOAT_EQ(view_of(s).render_fov, half_pi);
         EXPECT_FLOAT_EQ(view_of(s).fov, 1.0471976f);
       }},
      {"space while recording is ignored", recording, {key(SDL_SCANCODE_SPACE)},
       [](RunState& s, auto&) { EXPECT_EQ(view_of(s).render_mode, 0u); }},
      {"up and down narrow and widen by a degree", {},
       {key(SDL_SCANCODE_UP), key(SDL_SCANCODE_UP), key(SDL_SCANCODE_DOWN)},
       [](RunState& s, auto&) {
         // Two steps in and one out leave 59 degrees; outside 360 mode the drawn field of view
         // follows fov.
         EXPECT_FLOAT_EQ(view_of(s).fov, 1.0471976f - deg);
         EXPECT_FLOAT_EQ(view_of(s).render_fov, view_of(s).fov);
       }},
      {"up stops at one degree", [](RunState& s) { s.scene->view().fov = 1.5f * deg; },
       {key(SDL_SCANCODE_UP), key(SDL_SCANCODE_UP)},
       [](RunState& s, auto&) { EXPECT_FLOAT_EQ(view_of(s).fov, deg); }},
      {"up in 360 mode is ignored", [](RunState& s) { s.scene->view().render_mode = 1; },
       {key(SDL_SCANCODE_UP)}, [](RunState& s, auto&) { EXPECT_FLOAT_EQ(view_of(s).fov, 1.0471976f); }},
      {"the wheel moves five degrees a line", {}, {wheel(1)},
       [](RunState& s, auto&) { EXPECT_NEAR(view_of(s).fov, 1.0471976f - 5 * deg, 1e-6f); }},
      {"the wheel with ctrl held moves one degree a line", [](RunState&) { SDL_SetModState(KMOD_LCTRL); },
       {wheel(-2)}, [](RunState& s, auto&) { EXPECT_NEAR(view_of(s).fov, 1.0471976f + 2 * deg, 1e-6f); }},
      {"the wheel after ctrl was released in another window moves five degrees",
       [](RunState& s) {
         s.modifiers = mod_ctrl;  // the last key event this window saw
         // SDL's own modifier state says no ctrl, and the wheel follows it rather than
         // s.modifiers, so the step stays at five degrees.
         SDL_SetModState(KMOD_NONE);
       },
       {wheel(1)}, [](RunState& s, auto&) { EXPECT_NEAR(view_of(s).fov, 1.0471976f - 5 * deg, 1e-6f); }},
      {"the wheel with ctrl pressed in another window moves one degree",
       [](RunState&) { SDL_SetModState(KMOD_RCTRL); }, {wheel(1)},
       [](RunState& s, auto&) { EXPECT_NEAR(view_of(s).fov, 1.0471976f - deg, 1e-6f); }},
      {"the wheel stops at 180 degrees", {}, {wheel(-100)},
       [](RunState& s, auto&) { EXPECT_FLOAT_EQ(view_of(s).fov, fov_max); }},
      {"the wheel in 360 mode keeps the drawn field of view", [](RunState& s) {
         // In 360 mode the wheel still changes fov by five degrees a line, but render_fov stays at
         // half_pi.
         s.scene->view().render_mode = 1;
         s.scene->view().render_fov = half_pi;
       },
       {wheel(1)},
       [](RunState& s, auto&) {
         EXPECT_NEAR(view_of(s).fov, 1.0471976f - 5 * deg, 1e-6f);
         EXPECT_FLOAT_EQ(view_of(s).render_fov, half_pi);
       }},
      {"number keys choose the stereo mode", {}, {key(SDL_SCANCODE_4), key(SDL_SCANCODE_3)},
       [](RunState& s, auto&) { EXPECT_EQ(view_of(s).stereo_mode, 2u); }},
      {"a left press at the top-left pixel", {}, {motion(0, 0), button(SDL_BUTTON_LEFT, true, 0, 0)},
       [](RunState& s, auto&) {
         // Motion comes first so the press lands where the pointer is. With height 48 the press at
         // (0, 0) becomes (0, 47), and a left press raises both pressed flags.
         const auto& u = s.inputs.uniforms;
         EXPECT_EQ(u.mouse_click, (std::array<float, 2>{0.f, height - 1.f}));
         EXPECT_EQ(u.mouse_pos, u.mouse_click);
         EXPECT_TRUE(u.z_pressed);
         EXPECT_TRUE(u.w_pressed);
       }},
      {"dragging moves the position, not the click", {},
       {motion(1, 2), button(SDL_BUTTON_LEFT, true, 1, 2), motion(10, 20), button(SDL_BUTTON_LEFT, false, 10, 20),
        motion(30, 30)},
       [](RunState& s, auto&) {
         const auto& u = s.inputs.uniforms;
         // The press at (1, 2) becomes (1, 45) and the drag to (10, 20) gives (10, 27); after the
         // release the motion to (30, 30) still updates cursor_x but no longer mouse_pos.
         EXPECT_EQ(u.mouse_click, (std::array<float, 2>{1.f, height - 3.f}));
         EXPECT_EQ(u.mouse_pos, (std::array<float, 2>{10.f, height - 21.f}));
         EXPECT_FALSE(u.z_pressed);
         EXPECT_FALSE(u.w_pressed);
         EXPECT_EQ(s.cursor_x, 30.f);
       }},
      {"a right click changes nothing", {}, {motion(5, 5), button(SDL_BUTTON_RIGHT, true, 5, 5)},
       [](RunState& s, auto&) {
         // Only the left button sets the click and the pressed flags.
         EXPECT_FALSE(s.inputs.uniforms.z_pressed);
         EXPECT_EQ(s.inputs.uniforms.mouse_click, (std::array<float, 2>{0.f, 0.f}));
       }},
      {"a resize sets the aspect", {}, {window_event(SDL_WINDOWEVENT_SIZE_CHANGED, 300, 100)},
       [](RunState& s, auto&) { EXPECT_FLOAT_EQ(view_of(s).aspect, 3.f); }},
      {"a held view key turns the camera each frame until released", {}, {key(SDL_SCANCODE_D)},
       [](RunState& s, auto&) {
         // One frame with D held turns the camera by one degree: cos and sin of one degree are
         // 0.9998477 and 0.017452406.
         EXPECT_TRUE(view_of(s).view_keys[static_cast<std::size_t>(ViewKey::D)]);
         EXPECT_NEAR(view_of(s).view_rotation.at(0, 0), 0.9998477f, 1e-6f);
         EXPECT_NEAR(view_of(s).view_rotation.at(0, 2), 0.017452406f, 1e-6f);
       }},
      {"numpad keys move the camera", {}, {key(SDL_SCANCODE_KP_4), key(SDL_SCANCODE_KP_8)},
       [](RunState& s, auto&) {
         // Each numpad press moves 0.01 along one axis, and the move shows up in the last column
         // of the view matrix.
         EXPECT_EQ(view_of(s).view_position, (std::array<float, 3>{0.01f, -0.01f, 0.f}));
         EXPECT_FLOAT_EQ(view_of(s).view_matrix.at(0, 3), 0.01f);
         EXPECT_FLOAT_EQ(view_of(s).view_matrix.at(1, 3), -0.01f);
       }},
      {"a view key released before the redraw moves nothing", {}, {key(SDL_SCANCODE_W), key(SDL_SCANCODE_W, false)},
       [](RunState& s, auto&) { EXPECT_EQ(view_of(s).view_rotation, vfx::mat4_identity()); }},
  };
}

// Skips when there is no X display, since every case opens a real window.
class EventTable : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0')
      GTEST_SKIP() << "DISPLAY is unset: run under xvfb-run for window tests";
  }
};

// Each case gets a fresh window, run state and working directory, so no state passes from one case
// to the next.
TEST_F(EventTable, EveryCase) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    test::TempDir cwd;
    // The working directory becomes the case's temporary directory, which is where the F12 case
    // looks for screenshot.jpg.
    const auto old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(cwd.path());
    {
      // The inner block destroys the display, the run state and the sink before the old working
      // directory is restored.
      auto display = platform::Display::create(width, height);
      ASSERT_TRUE(display) << display.error().joined();
      RunState s(&*display, platform::make_stop_flag());
      // 30 fps with a matching time_delta: the frame numbers and times expected by the step cases
      // rest on it.
      s.target_fps = 30;
      s.width = width;
      s.height = height;
      s.inputs.uniforms.time_delta = 1.f / 30.f;
      s.scene = std::make_unique<test::ColourScene>("case");
      s.sink = make_screenshot_sink();
      // Pumping then flushing drops the events the new window raised for itself, so the queue
      // holds only the case's events.
      SDL_PumpEvents();
      SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
      // After the pump: the window's own events (focus) may reset the keyboard state.
      if (c.setup) c.setup(s);
      for (SDL_Event e : c.events) {
        // Each event gets this window's ID, as the events SDL raises for a window carry it.
        if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) e.key.windowID = display->window_id();
        if (e.type == SDL_MOUSEWHEEL) e.wheel.windowID = display->window_id();
        if (e.type == SDL_MOUSEMOTION) e.motion.windowID = display->window_id();
        if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) e.button.windowID = display->window_id();
        if (e.type == SDL_WINDOWEVENT) e.window.windowID = display->window_id();
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
      }
      frame_tick(s, std::nullopt);
      // Clears any modifier state a setup set, so it cannot reach the next case.
      SDL_SetModState(KMOD_NONE);
      c.check(s, static_cast<const test::ColourScene&>(*s.scene));
    }
    std::filesystem::current_path(old_cwd);
  }
}

// One up key from the default 60 degrees gives 59, which the tick logs at info level followed by a
// degree sign.
TEST_F(EventTable, FovChangesAreLogged) {
  auto display = platform::Display::create(width, height);
  ASSERT_TRUE(display) << display.error().joined();
  RunState s(&*display, platform::make_stop_flag());
  s.scene = std::make_unique<test::ColourScene>("fov");
  std::string logged;
  log::set_capture(&logged);
  SDL_Event up = key(SDL_SCANCODE_UP);
  up.key.windowID = display->window_id();
  SDL_PushEvent(&up);
  frame_tick(s, std::nullopt);
  // Capture stops before the local string goes out of scope.
  log::set_capture(nullptr);
  EXPECT_NE(logged.find("[INFO ] fov: 59"), std::string::npos) << logged;
  EXPECT_NE(logged.find("°\n"), std::string::npos) << logged;
}

}  // namespace
}  // namespace lum
