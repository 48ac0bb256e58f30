// The MIDI step of the redraw on a real window (Xvfb in CI): the source advances only in
// rendered frames, its messages mark their variables and reach the MIDI texture, which
// is uploaded every frame, and the beat clock feeds the parameters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include <epoxy/gl.h>

#include "src/input/midi/file_source.hpp"
#include "src/main/render_frame.hpp"
#include "tests/main/run_test_scene.hpp"

namespace lum {
namespace {

using rendering::ParamVar;

class MidiFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0')
      GTEST_SKIP() << "DISPLAY is unset: run under xvfb-run for window tests";
    auto d = platform::Display::create(32, 24);
    ASSERT_TRUE(d) << d.error().joined();
    display.emplace(std::move(*d));
    state.emplace(&*display, platform::make_stop_flag());
    RunState& s = *state;
    s.target_fps = 60;
    s.inputs.uniforms.time_delta = 1.f / 60.f;
    auto textures = input::RunTextures::create();
    ASSERT_TRUE(textures) << textures.error().joined();
    s.inputs.textures = std::move(*textures);
    s.inputs.midi = kessel::make_midi_input(60);
    s.scene = std::make_unique<test::ColourScene>("midi");
  }

  test::ColourScene& scene() { return static_cast<test::ColourScene&>(*state->scene); }
  // Parameter `slot` of the scene follows `text`, which reads `var`.
  void bind(std::uint8_t slot, const char* text, ParamVar var) {
    auto fn = rendering::compile_param_expr(text, std::vector<ParamVar>{var});
    ASSERT_TRUE(fn) << fn.error().joined();
    scene().param_deps()[var].push_back({std::move(*fn), rendering::ParamSlot{0, 0, 0, slot}});
  }
  std::vector<float> texture() {
    std::vector<float> out(128 * 80);
    glGetTextureImage(state->inputs.textures.midi().id(), 0, GL_RED, GL_FLOAT, static_cast<GLsizei>(out.size() * 4),
                      out.data());
    return out;
  }

  std::optional<platform::Display> display;
  std::optional<RunState> state;
};

TEST_F(MidiFrames, WithoutASourceTheTimersStillRunInTheTexture) {
  render_frame(*state);
  EXPECT_EQ(texture()[128 * 1 + 7], 101.0f);  // the upload comes before the advance
  EXPECT_EQ(texture()[128 * 2 + 7], 100.0f);
  render_frame(*state);
  EXPECT_EQ(texture()[128 * 1 + 7], 101.0f + 1.0f / 60.0f);
  EXPECT_EQ(texture()[79 * 128 + 127], 0.0f);  // channel 15, row 4
}

TEST_F(MidiFrames, TheClipAdvancesOnlyInRenderedFramesAndCarriesItsTicks) {
  kessel::MidiClip clip;
  clip.bpm = 120;
  clip.events = {{300, {2, narvo::NoteOn{64, 127, 8192}}}, {600, {2, narvo::ControlChange{5, 0.5f}}}};
  clip.length = 32768;
  state->inputs.midi.ticks_per_second = 16384.0f;
  auto src = std::make_unique<input::MidiFileSource>(std::move(clip), 16384.0 / 60.0, 0);
  const input::MidiFileSource& file = *src;
  state->inputs.midi_source = std::move(src);
  bind(0, "MidiBeat", ParamVar::scene(rendering::SceneVarKind::MidiBeat));
  bind(1, "Ch2Vel64", ParamVar::velocity(2, 64));
  bind(2, "Ch2Cc5", ParamVar::controller(2, 5));

  render_frame(*state);  // [0, 273): nothing due
  EXPECT_EQ(file.tick(), 273);
  EXPECT_EQ(scene().params_[0], 273.0f / 8192.0f);
  EXPECT_EQ(scene().params_[1], 0.0f);
  render_frame(*state);  // [273, 546): the note
  EXPECT_EQ(scene().params_[1], 1.0f);
  const auto tex = texture();
  EXPECT_EQ(tex[2 * 640 + 0 * 128 + 64], 1.0f);   // velocity
  EXPECT_EQ(tex[2 * 640 + 2 * 128 + 64], -0.5f);  // gate: a beat at 120 bpm
  EXPECT_EQ(scene().params_[2], 0.0f);

  // Paused: nothing moves, the controller change waits.
  state->paused = true;
  for (int i = 0; i < 5; ++i) render_frame(*state);
  EXPECT_EQ(file.tick(), 546);
  EXPECT_EQ(texture()[2 * 640 + 2 * 128 + 64], -0.5f);
  state->paused = false;
  render_frame(*state);  // [546, 819)
  EXPECT_EQ(scene().params_[2], 0.5f);
  EXPECT_EQ(texture()[2 * 640 + 2 * 128 + 64], -0.5f + 1.0f / 60.0f);

  // The carry reaches a whole tick in the sixteenth rendered frame, not counting pauses.
  for (int i = 3; i < 16; ++i) render_frame(*state);
  EXPECT_EQ(file.tick(), 15 * 273 + 274);
}

}  // namespace
}  // namespace lum
