// Hot reload over the real inotify watcher and real files: requests settle into one
// reload, a save by rename counts, a broken save keeps the running scene.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "src/main/hot_reload.hpp"
#include "src/util/log.hpp"
#include "tests/main/run_test_scene.hpp"
#include "tests/support/temp_dir.hpp"

namespace lum {
namespace {

using test::FileScenes;
using test::ManualClock;

// Waits (bounded) until the watcher has made `n` reports in all.
bool wait_for_requests(const ReloadChannel& ch, std::uint64_t n) {
  // At most 1000 sleeps of 10 ms, about ten seconds, before giving up.
  for (int i = 0; i < 1000 && ch.requests() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return ch.requests() >= n;
}

class HotReloadTest : public ::testing::Test {
 protected:
  // The shader must exist before the watcher starts. Building the first scene here makes later
  // builds count from 2, and clearing first_build makes every reload a non-first build.
  void SetUp() override {
    test::write_file(shader, "first");
    auto scenes = std::make_unique<FileScenes>(shader);
    // factory still points at the FileScenes after the move, since moving a unique_ptr leaves the
    // object where it is.
    factory = scenes.get();
    state.scenes = std::move(scenes);
    state.scene = *factory->build(scene_request(state));
    state.first_build = false;
    auto hr = HotReload::start(*state.scenes, state.project, clock);
    ASSERT_TRUE(hr) << hr.error().joined();
    reload = std::move(*hr);
    // state.reload points into reload, which lives as long as the fixture.
    state.reload = &reload->channel();
    log::set_capture(&logged);
  }
  void TearDown() override { log::set_capture(nullptr); }

  const std::string& scene_source() { return static_cast<test::ColourScene&>(*state.scene).source(); }
  // Lets the requests settle, then runs the handler's reload check.
  void settle_and_check() {
    // The manual clock jumps a whole quiet period, so pending requests count as settled without
    // any sleep.
    clock.now += reload_quiet_ns;
    check_reload(state);
  }

  test::TempDir dir;
  // Built from dir, which is declared first, since members are set up in declaration order.
  std::filesystem::path shader = dir / "shader" / "image.frag";
  ManualClock clock;
  RunState state{nullptr, platform::make_stop_flag()};
  FileScenes* factory = nullptr;
  std::unique_ptr<HotReload> reload;
  std::string logged;
};

TEST_F(HotReloadTest, FiveQuickWritesGiveOneReload) {
  // The kernel may merge the reports of writes that follow each other closely, so the
  // count of reports is not five; the writes all fall within one quiet period.
  for (int i = 0; i < 5; ++i) test::write_file(shader, "second " + std::to_string(i));
  ASSERT_TRUE(wait_for_requests(reload->channel(), 1));
  check_reload(state);  // not settled yet
  EXPECT_EQ(scene_source(), "first");
  settle_and_check();
  EXPECT_EQ(scene_source(), "second 4");
  // builds includes the first build, so 2 means exactly one reload.
  EXPECT_EQ(factory->builds, 2);
  EXPECT_FALSE(factory->last_request_first_build);
  // A second check with nothing new requested builds nothing.
  check_reload(state);
  EXPECT_EQ(factory->builds, 2);
  const std::string expected = "[INFO ] reloading shaders from disk: [\"" + shader.string() +
                               "\"]\n[INFO ] reloading finished\n";
  EXPECT_EQ(logged, expected);
}

TEST_F(HotReloadTest, AnAtomicSaveTriggers) {
  const auto tmp = dir / "shader" / ".image.frag.swp";
  test::write_file(tmp, "renamed");
  ASSERT_EQ(std::rename(tmp.c_str(), shader.c_str()), 0);
  ASSERT_TRUE(wait_for_requests(reload->channel(), 1));
  settle_and_check();
  EXPECT_EQ(scene_source(), "renamed");
}

TEST_F(HotReloadTest, ABrokenSaveKeepsTheOldSceneAndTheNextSaveReloads) {
  // Comparing pointers shows the scene object was not replaced.
  RunScene* before = state.scene.get();
  test::write_file(shader, "broken: missing semicolon");
  ASSERT_TRUE(wait_for_requests(reload->channel(), 1));
  settle_and_check();
  EXPECT_EQ(state.scene.get(), before);
  EXPECT_NE(logged.find("[ERROR] fragment shader compilation failed\n"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("reloading finished"), std::string::npos) << logged;

  // The requests counted so far, so the wait below looks only for the next save.
  const auto seen = reload->channel().requests();
  test::write_file(shader, "fixed");
  ASSERT_TRUE(wait_for_requests(reload->channel(), seen + 1));
  settle_and_check();
  EXPECT_EQ(scene_source(), "fixed");
}

TEST_F(HotReloadTest, F5ReloadsAtOnceAndNothingElseDoes) {
  // With nothing requested, neither an immediate check nor one after the quiet period builds.
  check_reload(state);
  settle_and_check();
  EXPECT_EQ(factory->builds, 1);
  // request_now skips the quiet period: the very next check builds.
  reload->channel().request_now();
  check_reload(state);
  EXPECT_EQ(factory->builds, 2);
}

TEST_F(HotReloadTest, ACameraProjectBuildsTwiceAndKeepsTheFirstWhenTheSecondFails) {
  // A camera input makes one reload build twice: 1 + 2 = 3 builds, with a single "reloading
  // finished" line.
  state.project.inputs.push_back({"cam", CamSrc{}});
  reload->channel().request_now();
  check_reload(state);
  EXPECT_EQ(factory->builds, 3);
  EXPECT_EQ(logged.find("reloading finished"), logged.rfind("reloading finished"));

  // The second build fails: the first new scene stays.
  struct FailSecond final : SceneFactory {
    int n = 0;
    Result<std::unique_ptr<RunScene>> build(SceneRequest) override {
      // n counts builds: the first succeeds and the second fails.
      if (++n == 2) return fail("camera busy");
      return std::make_unique<test::ColourScene>("camera " + std::to_string(n));
    }
    Result<ShaderSources> sources(const Project&) override { return ShaderSources{{"abc"}, {}}; }
  };
  state.scenes = std::make_unique<FailSecond>();
  logged.clear();
  reload->channel().request_now();
  check_reload(state);
  // The first new scene replaces the old one and stays even though the second build failed; the
  // log still ends with "reloading finished".
  EXPECT_EQ(scene_source(), "camera 1");
  EXPECT_EQ(logged,
            "[INFO ] reloading shaders from shadertoy: [\"abc\"]\n[ERROR] camera busy\n[INFO ] reloading finished\n");
}

TEST(HotReloadSetUp, AMissingShaderPathEndsTheRunWithWatch) {
  test::TempDir dir;
  ManualClock clock;
  FileScenes scenes(dir / "gone.frag");
  // start fails when the shader path doesn't exist, with the error text "watch".
  auto hr = HotReload::start(scenes, Project{}, clock);
  ASSERT_FALSE(hr);
  EXPECT_EQ(hr.error().text(), "watch");
}

}  // namespace
}  // namespace lum
