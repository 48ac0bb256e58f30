// Projects built into scenes and rendered frame by frame on a real context.
#include <gtest/gtest.h>

#include "src/rendering/param_eval.hpp"
#include "tests/rendering/scene_fixture.hpp"
#include "tests/video/media.hpp"

namespace lum::rendering {
namespace {

using namespace testing;
using test::Rgba;

::testing::AssertionResult near_rgba(const Rgba& got, const Rgba& want, float tol = 1e-3f) {
  if (test::near(got, want, tol)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << test::to_string(got) << ", want " << test::to_string(want);
}

TEST_F(SceneTest, ChainsReadEarlierChainsThisFrameAndLaterOnesFromTheFrameBefore) {
  const std::string two = shader("two", two_inputs_code, {keyboard_input(0), keyboard_input(1)});
  const std::string counter = shader("frame", frame_code);
  auto scene = LUM_ASSERT_OK(build(R"((
    chains: [
      (id: "src", layers: [(fx: ")" + solid() + R"(", cfg: {"level": "0.5"})]),
      (id: "out", inputs: [(id: "src"), (id: "late")], layers: [(fx: ")" + two + R"(")]),
      (id: "late", layers: [(fx: ")" + counter + R"(")]),
    ],
    output: (id: "out"),
  ))"));
  EXPECT_TRUE(scene.param_deps.empty());  // a constant binds nothing
  for (int f = 0; f < 4; ++f) {
    uniforms_.frame = f;
    const test::RgbaImage img = frame(scene, 8, 8);
    if (f == 0) continue;  // "late" has not been drawn before the first frame
    SCOPED_TRACE(f);
    EXPECT_TRUE(near_rgba(img.at(3, 3), {0.5f, 0.125f * static_cast<float>(f - 1), 0, 1}));
  }
}

TEST_F(SceneTest, LayersPassResultsAsTexturesAndAsCubemaps) {
  const std::string tint = shader("tint", tint_code, {keyboard_input(0)});
  struct Case {
    const char* name;
    std::string chains;
    std::array<Rgba, 6> want;  // columns 0-5 of the output
  };
  const Rgba tinted{0.25f, 0.25f, 0, 1};
  // rd * 0.5 + 0.5 in the middle of each face.
  const std::array<Rgba, 6> faces = {{{1, .5f, .5f, 1}, {0, .5f, .5f, 1}, {.5f, 1, .5f, 1},
                                      {.5f, 0, .5f, 1}, {.5f, .5f, 1, 1}, {.5f, .5f, 0, 1}}};
  const Case cases[] = {
      {"2D from layer to layer", R"([(id: "out", layers: [(fx: ")" + solid() + R"("), (fx: ")" + tint + R"(")])])",
       {tinted, tinted, tinted, tinted, tinted, tinted}},
      // Read as a texture by another chain and shown: the last layer applies once.
      {"2D, chain read and shown",
       R"([(id: "out", inputs: [None, (id: "reader")], layers: [(fx: ")" + solid() + R"("), (fx: ")" + tint +
           R"(")]), (id: "reader", inputs: [(id: "out")], layers: [(fx: ")" + show() + R"(")])])",
       {tinted, tinted, tinted, tinted, tinted, tinted}},
      {"cube from layer to layer",
       R"([(id: "out", layers: [(fx: ")" + vr() + R"("), (fx: ")" + cube_reader() + R"(")])])", faces},
      {"cube from chain to chain",
       R"([(id: "sky", layers: [(fx: ")" + vr() + R"(")]), (id: "out", inputs: [(id: "sky", cubemap: true)], layers: [(fx: ")" +
           cube_reader() + R"(")])])",
       faces},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto scene = build("(chains: " + c.chains + ", output: (id: \"out\"))", 6, 2);
    ASSERT_TRUE(scene) << scene.error().joined();
    for (int f = 0; f < 2; ++f) {
      const test::RgbaImage img = frame(*scene, 6, 2);
      for (uint32_t x = 0; x < 6; ++x) EXPECT_TRUE(near_rgba(img.at(x, 0), c.want[x], 0.03f)) << "frame " << f << " x " << x;
    }
  }
}

// Shown 1:1 and read by no chain, the output is drawn straight into the target: the
// picture must be the one the composite gives when another chain reads the output.
TEST_F(SceneTest, OutputDrawnStraightIntoTheTargetIsTheComposite) {
  const std::string gradient = shader("gradient", R"(void mainImage(out vec4 c, in vec2 f) {
    c = vec4(f.x / iResolution.x, f.y / iResolution.y, fract(iTime * 0.37 + f.x * f.y * 0.01), 0.5);
  })");
  auto direct = LUM_ASSERT_OK(build(R"((chains: [(id: "out", layers: [(fx: ")" + gradient + R"(")])], output: (id: "out")))",
                                    8, 6));
  auto composited = LUM_ASSERT_OK(build(R"((chains: [
      (id: "out", inputs: [None, (id: "reader")], layers: [(fx: ")" + gradient + R"(")]),
      (id: "reader", inputs: [(id: "out")], layers: [(fx: ")" + show() + R"(")])], output: (id: "out")))",
                                        8, 6));
  ASSERT_TRUE(composited.chains[composited.output_chain].used_as_texture);
  for (int f = 0; f < 2; ++f) {
    uniforms_.time = 0.25f + static_cast<float>(f);
    const test::RgbaImage a = frame(direct, 8, 6);
    const test::RgbaImage b = frame(composited, 8, 6);
    EXPECT_EQ(a.data, b.data) << "frame " << f;
    EXPECT_TRUE(near_rgba(a.at(3, 2), {3.5f / 8, 2.5f / 6, a.at(3, 2)[2], 1}));  // the layer's alpha is forced to 1
  }
}

// The output chain's float pair exists only once a frame composites it: a window at the
// output size is drawn straight into, a resized one switches to the composite (and the
// pair stays for the frames after), and every frame shows the same picture either way.
TEST_F(SceneTest, OutputTexturesAreMadeWhenTheRunFirstComposites) {
  const std::string gradient = shader("gradient", R"(void mainImage(out vec4 c, in vec2 f) {
    c = vec4(f.x / iResolution.x, f.y / iResolution.y, 0.5, 1.0);
  })");
  auto scene = LUM_ASSERT_OK(build(R"((chains: [
      (id: "out", layers: [(fx: ")" + gradient + R"(")]),
      (id: "unread", layers: [(fx: ")" + solid() + R"(")])], output: (id: "out")))",
                                   8, 6));
  const size_t out = scene.output_chain, unread = 1 - out;
  const test::RgbaImage direct = frame(scene, 8, 6);
  EXPECT_FALSE(scene.chain_textures[out].has_value());
  EXPECT_FALSE(scene.chain_textures[unread].has_value());  // no chain reads it, nothing draws into it

  const test::RgbaImage doubled = frame(scene, 16, 12);  // the window resized: the composite stretches it
  ASSERT_TRUE(scene.chain_textures[out].has_value());
  EXPECT_EQ(scene.chain_textures[out]->texture_2d(0)->width(), 8u);
  EXPECT_TRUE(near_rgba(doubled.at(0, 0), direct.at(0, 0), 0.04f));
  EXPECT_TRUE(near_rgba(doubled.at(15, 11), direct.at(7, 5), 0.04f));

  // Back at the output size: drawn straight again, the same pixels as the first frame.
  EXPECT_EQ(frame(scene, 8, 6).data, direct.data);
  EXPECT_FALSE(scene.chain_textures[unread].has_value());
}

TEST_F(SceneTest, ImageInputIsUprightAndTheCompositeFillsAnyWindowSize) {
  // Top half red, bottom half blue.
  test::write_png_rows(dir_ / "pic.png", 4, {{255, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}});
  auto scene = LUM_ASSERT_OK(build(R"((
    inputs: [(id: "pic", src: Img(")" + (dir_ / "pic.png").string() + R"("))],
    chains: [(id: "out", inputs: [(id: "pic")], layers: [(fx: ")" + show() + R"(")])],
    output: (id: "out"),
  ))",
                                   4, 4));
  const Rgba red{1, 0, 0, 1}, blue{0, 0, 1, 1};
  // The window at the output size, then resized to another size and aspect.
  for (const auto& [w, h] : {std::pair{4u, 4u}, std::pair{10u, 6u}, std::pair{3u, 7u}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const test::RgbaImage img = frame(scene, w, h);
    // GL's row 0 is the bottom of the window.
    EXPECT_TRUE(near_rgba(img.at(0, 0), blue));
    EXPECT_TRUE(near_rgba(img.at(w - 1, 0), blue));
    EXPECT_TRUE(near_rgba(img.at(0, h - 1), red));
    EXPECT_TRUE(near_rgba(img.at(w - 1, h - 1), red));
  }
}

TEST_F(SceneTest, CubemapInputFromSixFaceFiles) {
  const std::array<test::Rgba8, 6> colours = {
      {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}}};
  const char* stems[] = {"right", "left", "top", "bottom", "front", "back"};
  for (size_t i = 0; i < 6; ++i) test::write_png(dir_ / "sky" / (std::string(stems[i]) + ".png"), 4, colours[i]);
  auto scene = LUM_ASSERT_OK(build(R"((
    inputs: [(id: "sky", src: Cubemap(")" + (dir_ / "sky").string() + R"("))],
    chains: [(id: "out", inputs: [(id: "sky")], layers: [(fx: ")" + cube_reader() + R"(")])],
    output: (id: "out"),
  ))",
                                   6, 2));
  const test::RgbaImage img = frame(scene, 6, 2);
  for (uint32_t x = 0; x < 6; ++x) {
    const auto& c = colours[x];
    EXPECT_TRUE(near_rgba(img.at(x, 1), {c[0] / 255.f, c[1] / 255.f, c[2] / 255.f, 1})) << x;
  }
}

TEST_F(SceneTest, VideoInputShowsTheNextClipFrameInEveryFrame) {
  test::make_counter_clip(dir_ / "clip.mkv", 4, 4, 10, 30);  // at the run's rate
  auto scene = LUM_ASSERT_OK(build(R"((
    inputs: [(id: "vid", src: Vid((path: ")" + (dir_ / "clip.mkv").string() + R"(", ss: 0.1)))],
    chains: [(id: "out", inputs: [(id: "vid")], layers: [(fx: ")" + show() + R"(")])],
    output: (id: "out"),
  ))",
                                   4, 4));
  ASSERT_EQ(scene.video_inputs.size(), 1u);
  const std::atomic<bool> stop = false;
  for (int f = 0; f < 4; ++f) {
    ASSERT_TRUE(update_video_inputs(scene, stop));
    const float grey = static_cast<float>((3 + f) * 16) / 255.f;  // 0.1 s in: frame 3 first
    EXPECT_TRUE(near_rgba(frame(scene, 4, 4).at(2, 1), {grey, grey, grey, 1}, 0.002f)) << f;
  }
}

TEST_F(SceneTest, ParamFollowsItsMidiControllerOnlyWhenItChanges) {
  auto scene = LUM_ASSERT_OK(build(R"((
    chains: [(id: "out", layers: [(fx: ")" + solid() + R"(", cfg: {"level": "Ch0Cc1 * 0.5"})])],
    output: (id: "out"),
  ))"));
  const auto red = [&] {
    update_params(scene, ParamInputs{.midi = midi_});
    return frame(scene, 8, 8).at(4, 4)[0];
  };
  EXPECT_FLOAT_EQ(red(), 0.25f);  // the PARAM's default until its controller moves
  midi_[0].cc[1] = 0.8f;
  mark_controller_changed(scene, 0, 1);
  mark_controller_changed(scene, 0, 1);
  EXPECT_FLOAT_EQ(red(), 0.4f);
  EXPECT_TRUE(scene.changed_vars.empty());
  midi_[0].cc[1] = 0.2f;
  mark_note_changed(scene, 0, 1);        // a note is another variable
  mark_controller_changed(scene, 1, 1);  // so is another channel
  EXPECT_FLOAT_EQ(red(), 0.4f);
  mark_controller_changed(scene, 0, 1);
  EXPECT_FLOAT_EQ(red(), 0.1f);
}

}  // namespace
}  // namespace lum::rendering
