// The run on a real window (Xvfb in CI): the redraw's clock and end frame, the whole run
// from window.ron to "terminating", and the refusal of inputs that do not exist yet.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include <epoxy/gl.h>

#include "src/input/run_textures.hpp"
#include "src/config/config.hpp"
#include "src/config/project.hpp"
#include "src/main/frame_tick.hpp"
#include "src/main/render_frame.hpp"
#include "src/main/run.hpp"
#include "src/main/shutdown.hpp"
#include "src/main/window_place.hpp"
#include "src/util/log.hpp"
#include "tests/main/run_test_scene.hpp"
#include "tests/support/pulse_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace lum {
namespace {

// Each test gets a fresh 32x24 display in `display`, or is skipped without an X server; TearDown
// clears the log capture so a test that stops at a failed assertion does not leave it aimed at its
// local `logged` string.
class RunOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty DISPLAY is treated like an unset one, and the null check must come first because
    // the second call dereferences the result.
    if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0')
      GTEST_SKIP() << "DISPLAY is unset: run under xvfb-run for window tests";
    auto d = platform::Display::create(32, 24);
    ASSERT_TRUE(d) << d.error().joined();
    // Held in an optional so the display is made only after the skip check, and so a test that
    // builds its own display can drop this one first.
    display.emplace(std::move(*d));
  }
  void TearDown() override { log::set_capture(nullptr); }

  // Builds a 30 fps state whose counter sits at `frame`, with a ColourScene whose `frames` list
  // lets tests see which frame numbers were actually drawn.
  RunState state_at(std::int32_t frame) {
    RunState s(&*display, platform::make_stop_flag());
    s.target_fps = 30;
    s.inputs.uniforms.frame = frame;
    s.inputs.uniforms.time_delta = 1.f / 30.f;
    s.scene = std::make_unique<test::ColourScene>("frames");
    return s;
  }
  // Valid only on states from state_at, where the scene is always a ColourScene.
  const test::ColourScene& scene_of(const RunState& s) { return static_cast<const test::ColourScene&>(*s.scene); }

  std::optional<platform::Display> display;
};

TEST_F(RunOnX, TheRedrawThatReachesTheEndFrameStopsTheRun) {
  struct Case {
    std::int32_t start, end;
  };
  // {45, 46} is a one-frame run. For {120, 270} the run takes 150 ticks, draws frame 269 last and
  // leaves the counter at 270.
  for (const Case c : {Case{0, 300}, Case{120, 270}, Case{45, 46}}) {
    RunState s = state_at(c.start);
    s.end_frame = c.end;
    int ticks = 0;
    // The 1000-tick cap turns a run that never stops into a failed count instead of a hung suite.
    while (!s.stopping() && ticks < 1000) {
      frame_tick(s, std::nullopt);
      ++ticks;
    }
    EXPECT_EQ(ticks, c.end - c.start);
    EXPECT_EQ(scene_of(s).frames.back(), c.end - 1);
    EXPECT_EQ(s.inputs.uniforms.frame, c.end);
  }
}

// Ten seconds of redraws end at exactly 10.0 (a running sum of 1/30 would be 10.000002),
// from the start and from -t 1.5; iTimeDelta stays 1/30.
TEST_F(RunOnX, RedrawsKeepTheTimeOnTheFrameCounter) {
  for (const double start_time : {0.0, 1.5}) {
    // -t 1.5 starts at frame 45, so 255 redraws reach frame 300, and 1.5 + 255/30 must come out as
    // exactly 10.0.
    const auto start = static_cast<std::int32_t>(start_time * 30);
    RunState s = state_at(start);
    s.start_time = start_time;
    s.start_frame = start;
    while (s.inputs.uniforms.frame < 300) render_frame(s);
    EXPECT_EQ(s.inputs.uniforms.time, 10.f) << "from " << start_time;
    EXPECT_EQ(s.inputs.uniforms.time_delta, 1.f / 30.f);
  }
}

TEST_F(RunOnX, TimestampsOncePerSecondOfFramesAndNoneWhilePaused) {
  std::string logged;
  log::set_capture(&logged);
  // Frame 45 is 1.5 s, so no whole-second line is logged. Frame 60 logs 2, and frame -30 after a
  // step back logs -1.
  RunState s = state_at(45);  // -t 1.5 at 30 fps: nothing on the first redraw
  render_frame(s);
  EXPECT_EQ(logged, "");
  s.inputs.uniforms.frame = 60;
  render_frame(s);
  EXPECT_EQ(logged, "[INFO ] render timestamp (sec): 2\n");
  s.inputs.uniforms.frame = 90;
  // While paused, a redraw logs nothing, leaves the counter at 90 and draws nothing, so `frames`
  // stays {45, 60}.
  s.paused = true;
  render_frame(s);
  EXPECT_EQ(logged, "[INFO ] render timestamp (sec): 2\n");
  EXPECT_EQ(s.inputs.uniforms.frame, 90);
  EXPECT_EQ(scene_of(s).frames, (std::vector<std::int32_t>{45, 60}));
  s.paused = false;
  s.inputs.uniforms.frame = -30;  // after a step back
  render_frame(s);
  EXPECT_EQ(logged, "[INFO ] render timestamp (sec): 2\n[INFO ] render timestamp (sec): -1\n");
}

TEST_F(RunOnX, WindowPositionsLandOnADisplay) {
  const auto screens = display_bounds();
  ASSERT_FALSE(screens.empty());
  // A 1280x1024 screen at the origin and a 1920x1080 one to its left. Points on either screen are
  // kept. (-5000, 10), (1280, 0) on the first screen's exclusive right edge, and (100, -1) above
  // both fall back to (0, 0).
  const ScreenRect two[] = {{0, 0, 1280, 1024}, {-1920, 0, 1920, 1080}};
  struct Case {
    WindowPos saved, placed;
  };
  for (const Case c : {Case{{37, 21}, {37, 21}}, Case{{-100, 50}, {-100, 50}}, Case{{-5000, 10}, {0, 0}},
                       Case{{1280, 0}, {0, 0}}, Case{{100, -1}, {0, 0}}})
    EXPECT_EQ(onto_a_display(c.saved, two), c.placed) << c.saved.x << "," << c.saved.y;
}

// A whole live run: the window goes where window.ron says, Escape ends it, and the
// position is written back in the file's exact text.
TEST_F(RunOnX, ARunRestoresAndSavesTheWindowPosition) {
  // Each case creates its own display for the run, so the fixture's display is released first.
  display.reset();
  test::TempDir dir;
  const auto window_file = dir / "window.ron";
  const auto shader = dir / "image.frag";
  test::write_file(shader, "shader");
  struct Case {
    const char* saved;
    const char* written;
  };
  // A position off every screen and a file that does not parse both end as (0, 0). The file is
  // always rewritten in the same CRLF, tab-indented text.
  const Case cases[] = {
      {"(x: 37, y: 21)", "#![enable(implicit_some)]\r\n(\r\n\tx: 37,\r\n\ty: 21,\r\n)"},
      {"(x: -5000, y: -5000)", "#![enable(implicit_some)]\r\n(\r\n\tx: 0,\r\n\ty: 0,\r\n)"},  // no display there
      {"not ron", "#![enable(implicit_some)]\r\n(\r\n\tx: 0,\r\n\ty: 0,\r\n)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    test::write_file(window_file, c.saved);
    auto d = platform::Display::create(32, 24);
    ASSERT_TRUE(d) << d.error().joined();
    // Escape is queued before run() starts, so the run ends the first time it reads events.
    SDL_Event esc{};
    esc.type = SDL_KEYDOWN;
    esc.key.windowID = d->window_id();
    esc.key.keysym.scancode = SDL_SCANCODE_ESCAPE;

    RunArgs a;
    a.width = 32;
    a.height = 24;
    a.stop_flag = platform::make_stop_flag();
    test::ManualClock clock;
    // The scenes come from the one shader file, the clock is driven by hand, and window_file is
    // where the position is read and written.
    RunEnv env{std::make_unique<test::FileScenes>(shader), &clock, window_file};
    std::string logged;
    log::set_capture(&logged);
    // Let the window system apply the move before Escape arrives.
    SDL_PumpEvents();
    ASSERT_EQ(SDL_PushEvent(&esc), 1);
    const Status st = run(std::move(a), *d, std::move(env));
    log::set_capture(nullptr);
    ASSERT_TRUE(st) << st.error().joined();
    EXPECT_EQ(test::read_file(window_file), c.written);
    EXPECT_NE(logged.find("watching shader: " + shader.string() + "\n"), std::string::npos) << logged;
    EXPECT_TRUE(logged.ends_with("[INFO ] terminating\n")) << logged;
  }
}

TEST_F(RunOnX, AnUnknownCaptureDeviceIsRefused) {
  test::TempDir dir;
  // With no server devices, the name "Nope" cannot match, so the run must fail before rendering.
  test::PulseServer no_server(false);  // no device whatever the machine has
  no_server.use_in_this_process();
  RunArgs a;
  a.width = 32;
  a.height = 24;
  a.stop_flag = platform::make_stop_flag();
  a.audio = "Nope";
  RunEnv env{std::make_unique<test::FileScenes>(dir / "none"), nullptr, dir / "window.ron"};
  const Status st = run(std::move(a), *display, std::move(env));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().joined(), "audio device not found");
}

TEST_F(RunOnX, FailingToWriteWindowRonIsOnlyAWarning) {
  test::TempDir dir;
  RunState s = state_at(0);
  std::string logged;
  log::set_capture(&logged);
  bool recorded = false;
  // The parent folder does not exist, so the write fails. shut_down still reports success, logging
  // a warning and then "terminating".
  const Status st = shut_down(s, dir / "no-such-folder" / "window.ron", recorded);
  log::set_capture(nullptr);
  EXPECT_TRUE(st) << st.error().joined();
  EXPECT_TRUE(logged.starts_with("[WARN ] window position not saved: failed to write ")) << logged;
  EXPECT_TRUE(logged.ends_with("[INFO ] terminating\n")) << logged;
}

}  // namespace
}  // namespace lum

namespace lum {
namespace {

// The bundled examples load through the program's own scene builder and draw something.
TEST_F(RunOnX, TheBundledExamplesBuildAndDraw) {
  const auto examples = std::filesystem::path(LUM_SOURCE_DIR) / "examples";
  const auto old_cwd = std::filesystem::current_path();
  // The changed directory is put back at the end of the test.
  std::filesystem::current_path(examples);  // the project names its folders from here
  std::vector<std::pair<std::string, Project>> inputs;
  auto project = load_project("project.ron", false);
  ASSERT_TRUE(project) << project.error().joined();
  inputs.emplace_back("project.ron", std::move(*project));
  // The vignette is a post layer: alone it has nothing to darken.
  for (const char* folder : {"shaders/plasma", "shaders/trails"})
    inputs.emplace_back(folder, single_shader_project(folder, false));

  auto textures = input::RunTextures::create();
  ASSERT_TRUE(textures) << textures.error().joined();
  for (auto& [name, p] : inputs) {
    SCOPED_TRACE(name);
    // A new factory is made for each input, so no scene built earlier is reused.
    auto scenes = make_scene_factory();
    SceneRequest r;
    r.display = &*display;
    r.config = default_config();
    r.project = p;
    r.width = 32;
    r.height = 24;
    auto scene = scenes->build(std::move(r));
    ASSERT_TRUE(scene) << scene.error().joined();
    vfx::FrameUniforms u;
    u.time = 1.f;
    // Time 1.0 at frame 30 matches a 30 fps run, the same rate given in time_delta and frame_rate.
    u.frame = 30;
    u.time_delta = 1.f / 30.f;
    u.frame_rate = 30.f;
    const auto size = display->drawable_size();
    // Three renders rather than one give scenes that read their previous frame something to build
    // on.
    for (int frame = 0; frame < 3; ++frame) {
      const Status st = (*scene)->render({u, textures->live(), size});
      ASSERT_TRUE(st) << st.error().joined();
    }
    std::array<std::uint8_t, 4> px{};
    // Reads the centre pixel of the default framebuffer, which is the window. Any non-zero red,
    // green or blue means the scene drew there. Alpha is ignored.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadPixels(static_cast<GLint>(size.width / 2), static_cast<GLint>(size.height / 2), 1, 1, GL_RGBA,
                 GL_UNSIGNED_BYTE, px.data());
    EXPECT_GT(px[0] + px[1] + px[2], 0) << "the centre stayed black";
    // Swapping presents the frame before the next input renders into the same window.
    display->swap();
  }
  std::filesystem::current_path(old_cwd);
}

}  // namespace
}  // namespace lum
