// The window and its context on a real X server (Xvfb in CI).
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "src/platform/display.hpp"
#include "src/platform/icon.hpp"

namespace lum::platform {
namespace {

// Sets or unsets an environment variable for the scope of a test.
class EnvOverride {
 public:
  // The old value is copied into a string because setenv may invalidate the pointer getenv
  // returned. A null value means the variable is unset for the scope.
  EnvOverride(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~EnvOverride() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Only the caller's pointer is kept, so the name must outlive the override, as string literals
  // do.
  const char* name_;
  std::optional<std::string> old_;
};

// A non-empty DISPLAY adds x11 and a non-empty WAYLAND_DISPLAY adds wayland, with x11 first when
// both are set. Empty strings count as unset.
TEST(Display, DriverCandidatesFollowTheEnvironment) {
  EXPECT_TRUE(video_driver_candidates(nullptr, nullptr).empty());
  EXPECT_TRUE(video_driver_candidates("", "").empty());
  EXPECT_EQ(video_driver_candidates(":99", nullptr), std::vector<std::string>{"x11"});
  EXPECT_EQ(video_driver_candidates(nullptr, "wayland-0"), std::vector<std::string>{"wayland"});
  EXPECT_EQ(video_driver_candidates(":0", "wayland-0"), (std::vector<std::string>{"x11", "wayland"}));
}

TEST(Display, WithoutADisplayServerItFailsInsteadOfRenderingUnseen) {
  // With no display variable and SDL pointed at its offscreen driver, creation must still fail. It
  // must also leave SDL's video subsystem uninitialised.
  EnvOverride display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr),
      driver("SDL_VIDEODRIVER", "offscreen");
  auto d = Display::create(64, 48);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().text(), "Failed to initialize display");
  ASSERT_EQ(d.error().causes().size(), 1u);
  EXPECT_NE(d.error().causes()[0].find("no display server"), std::string::npos) << d.error().joined();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

TEST(Display, AnUnreachableServerIsTheCause) {
  // No X server is expected on :9999. The x11 attempt's failure must appear in the joined causes.
  EnvOverride display("DISPLAY", ":9999"), wayland("WAYLAND_DISPLAY", nullptr);
  auto d = Display::create(64, 48);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().text(), "Failed to initialize display");
  EXPECT_NE(d.error().joined().find("x11"), std::string::npos) << d.error().joined();
}

TEST(Display, IconIsOurOwn32x32RgbPicture) {
  const auto& px = icon_pixels();
  EXPECT_EQ(px.size(), 32u * 32u * 3u);
  // Not a flat colour: the ring and the core differ from the ground.
  const auto at = [&](int x, int y) { return px[(y * 32 + x) * 3]; };
  EXPECT_NE(at(0, 0), at(16, 16));
  EXPECT_NE(at(0, 0), at(16, 3));
}

class DisplayOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty DISPLAY is treated as unset, the same rule the driver candidates follow.
    if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0')
      GTEST_SKIP() << "DISPLAY is unset: run under xvfb-run for window tests";
  }
};

TEST_F(DisplayOnX, ClientAreaHasTheAskedPixels) {
  // 1280 x 720 is the "720p" preset; larger than xvfb-run's default screen on purpose.
  for (const DrawableSize size : {DrawableSize{1280, 720}, DrawableSize{33, 17}}) {
    auto d = Display::create(size.width, size.height);
    ASSERT_TRUE(d) << d.error().joined();
    EXPECT_EQ(d->drawable_size(), size);
  }
}

TEST_F(DisplayOnX, OpensTheWindowWithItsDrawableAndContext) {
  auto d = Display::create(160, 90);
  ASSERT_TRUE(d) << d.error().joined();
  EXPECT_EQ(d->drawable_size(), (DrawableSize{160, 90}));
  EXPECT_STREQ(SDL_GetWindowTitle(d->sdl_window()), "Lumatrope");
  EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
  const uint32_t flags = SDL_GetWindowFlags(d->sdl_window());
  EXPECT_TRUE(flags & SDL_WINDOW_SHOWN);
  EXPECT_TRUE(flags & SDL_WINDOW_RESIZABLE);
  EXPECT_FALSE(d->fullscreen());
  // epoxy reports the version as major*10+minor, so 43 stands for 4.3.
  EXPECT_GE(epoxy_gl_version(), 43);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP_SEAMLESS));
  int depth = 0, stencil = 0, doublebuffer = 0;
  SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
  SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
  SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &doublebuffer);
  EXPECT_EQ(depth, 24);
  EXPECT_EQ(stencil, 8);
  EXPECT_EQ(doublebuffer, 1);

  // Draw into the back buffer and read it before the swap.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, 160, 90);
  glClearColor(1.f, 0.5f, 0.f, 1.f);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char px[4] = {};
  // Reads the centre pixel. 0.5 maps to 127 or 128 in 8 bits depending on rounding, hence the
  // tolerance on green.
  glReadPixels(80, 45, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(px[0], 255);
  EXPECT_NEAR(px[1], 128, 1);
  EXPECT_EQ(px[2], 0);
  d->swap();
  // The swap itself must leave no GL error behind.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Mesa reads its version override once per process, at the first context: the display
// is made in a fresh process (gtest re-runs this test in a child) with the override set.
TEST_F(DisplayOnX, AContextOlderThan43IsRefusedWithItsVersion) {
  // The "threadsafe" style runs the child as a fresh exec of the test binary, so the override is
  // in place before any context exists. The regex escapes the dots and parentheses of the expected
  // message.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EnvOverride version("MESA_GL_VERSION_OVERRIDE", "4.2");
  EXPECT_EXIT(
      {
        auto d = Display::create(64, 48);
        std::fputs(d ? "created\n" : (d.error().joined() + "\n").c_str(), stderr);
        std::exit(d ? 0 : 1);
      },
      ::testing::ExitedWithCode(1),
      "Failed to initialize display: OpenGL implementation doesn't support OpenGL 4\\.3 \\(version 4\\.2\\)\n");
}

TEST_F(DisplayOnX, MovesAndGoesFullscreenAndBack) {
  auto d = Display::create(64, 48);
  ASSERT_TRUE(d) << d.error().joined();
  d->set_position({30, 40});
  // Lets SDL process the move before position() is read.
  SDL_PumpEvents();
  EXPECT_EQ(d->position(), (WindowPosition{30, 40}));
  EXPECT_EQ(d->monitor(), 0);
  ASSERT_TRUE(d->set_fullscreen(0));
  EXPECT_TRUE(d->fullscreen());
  ASSERT_TRUE(d->set_fullscreen(std::nullopt));
  EXPECT_FALSE(d->fullscreen());
  // Monitor 7 is not expected to exist here, so going fullscreen on it is refused.
  EXPECT_FALSE(d->set_fullscreen(7));
}

}  // namespace
}  // namespace lum::platform
