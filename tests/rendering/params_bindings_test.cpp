/*
 * Tests bind_layer_params, which maps each layer's config entries onto the PARAM slots of that
 * layer's passes. Expressions without variables become constants evaluated once. Expressions that
 * read variables are registered in deps under each variable, one entry per read and per slot, each
 * holding a function that evaluates the whole expression from ParamInputs. Errors from name
 * lookup, MIDI name parsing, compilation and a trial evaluation come back as error chains.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "src/rendering/params/bindings.hpp"

namespace lum::rendering {
namespace {

using V = ParamVar;

class ParamBindings : public ::testing::Test {
 protected:
  // Passes the fixture's MIDI state, which starts zeroed, to every bind call.
  Result<BoundParams> bind(const std::vector<std::vector<LayerParamSource>>& chains) {
    return bind_layer_params(chains, midi);
  }
  std::array<ruvo::MidiChannelState, 16> midi{};
};

TEST_F(ParamBindings, ConstantsAreEvaluatedOnceAndNotRegistered) {
  // Chain 1, layer 0: "speed" in pass 0 (index 1) and in pass 2 (index 0).
  std::vector<std::vector<LayerParamSource>> chains(2);
  chains[1].push_back({.pass_params = {{"gain", "speed"}, {}, {"speed"}}, .cfg = {{"speed", "0.5"}}});
  auto b = bind(chains);
  ASSERT_TRUE(b) << b.error().joined();
  EXPECT_TRUE(b->deps.empty());
  ASSERT_EQ(b->constants.size(), 2u);
  // Slots read chain, layer, pass, index, so {1, 0, 0, 1} is "speed" at index 1 of pass 0; the
  // empty pass 1 contributes nothing.
  EXPECT_EQ(b->constants[0].slot, (ParamSlot{1, 0, 0, 1}));
  EXPECT_EQ(b->constants[1].slot, (ParamSlot{1, 0, 2, 0}));
  EXPECT_EQ(b->constants[0].value, 0.5f);
  EXPECT_EQ(b->constants[1].value, 0.5f);
}

TEST_F(ParamBindings, VariablesRegisterOneFunctionPerVariableAndSlot) {
  std::vector<std::vector<LayerParamSource>> chains(1);
  // This layer has no config entries, so the mapped layer below has index 1.
  chains[0].push_back({.pass_params = {{"a"}}, .cfg = {}});
  chains[0].push_back({.pass_params = {{"x", "bar"}, {"bar"}},
                       .cfg = {{"bar", "Ch0Cc1 * Ch0Cc1 + Peak"}, {"x", "powi(1 - Ch0Cc0, 4)"}}});
  auto b = bind(chains);
  ASSERT_TRUE(b) << b.error().joined();
  EXPECT_TRUE(b->constants.empty());
  ASSERT_EQ(b->deps.size(), 3u);

  // Peak: one entry per slot of "bar".
  const auto& peak = b->deps.at(V::scene(SceneVarKind::Peak));
  ASSERT_EQ(peak.size(), 2u);
  // "bar" sits at index 1 of pass 0 and at index 0 of pass 1.
  EXPECT_EQ(peak[0].slot, (ParamSlot{0, 1, 0, 1}));
  EXPECT_EQ(peak[1].slot, (ParamSlot{0, 1, 1, 0}));
  // Ch0Cc1 is read twice: registered twice per slot.
  const auto& cc1 = b->deps.at(V::controller(0, 1));
  // Two reads times two slots of "bar" gives four entries.
  ASSERT_EQ(cc1.size(), 4u);
  EXPECT_EQ(cc1[0].slot, (ParamSlot{0, 1, 0, 1}));
  EXPECT_EQ(cc1[1].slot, (ParamSlot{0, 1, 1, 0}));
  EXPECT_EQ(cc1[2].slot, (ParamSlot{0, 1, 0, 1}));
  const auto& cc0 = b->deps.at(V::controller(0, 0));
  ASSERT_EQ(cc0.size(), 1u);
  EXPECT_EQ(cc0[0].slot, (ParamSlot{0, 1, 0, 0}));

  // Every registered function evaluates the whole expression.
  std::array<ruvo::MidiChannelState, 16> now{};
  now[0].cc[1] = 0.5f;
  ParamInputs in{.midi = now, .peak = 1.0f};
  // With cc1 at 0.5 and peak at 1, 0.5 * 0.5 + 1 = 1.25.
  for (auto& binding : b->deps.at(V::controller(0, 1))) EXPECT_EQ(binding.function.try_eval(in).value(), 1.25f);
  now[0].cc[0] = 0.5f;
  // The check relies on `in` seeing this later change to `now`: (1 - 0.5)^4 = 0.0625.
  EXPECT_EQ(b->deps.at(V::controller(0, 0))[0].function.try_eval(in).value(), 0.0625f);
}

TEST_F(ParamBindings, ChannelWithoutCcOrVelIsLeftToTheCompiler) {
  // "Ch3" alone names no variable, so this is a constant to the binder; the
  // compiler then refuses the unknown name.
  std::vector<std::vector<LayerParamSource>> chains(1);
  chains[0].push_back({.pass_params = {{"p"}}, .cfg = {{"p", "Ch3 + 1"}}});
  auto b = bind(chains);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().joined(), "compile: undefined name: Ch3");
}

TEST_F(ParamBindings, Failures) {
  struct Case {
    std::string name;
    std::string text;
    std::string want;
  };
  // Channel 16 is past the sixteen channels numbered 0 to 15. Vel300 overflows the pitch field,
  // and "Chx" has no digits to parse. Lowercase "peak" is not a variable, so it reaches the
  // compiler as an unknown name.
  const Case cases[] = {
      {"missing", "1", "shader doesn't have mapped param: missing"},
      {"p", "Ch16Cc0", "Ch(\\d+)(Cc|Vel)(\\d+): midi channel 16 out of range"},
      {"p", "Ch0Vel300", "Ch(\\d+)(Cc|Vel)(\\d+): pitch: number too large to fit in target type"},
      {"p", "Chx", "Ch(\\d+)(Cc|Vel)(\\d+): Ch: cannot parse integer from empty string"},
      {"p", "peak", "compile: undefined name: peak"},
      {"p", "1 +", "parsing failed: 1:3: unexpected end of input"},
      // Refused by the trial evaluation, with or without variables.
      {"p", "Peak > 1", "param p: Peak > 1: expected number, got: false"},
      {"p", "sin(1, 2)", "param p: sin(1, 2): eval failed: sin takes 1 argument, got 2"},
  };
  for (const auto& c : cases) {
    std::vector<std::vector<LayerParamSource>> chains(1);
    chains[0].push_back({.pass_params = {{"p"}}, .cfg = {{c.name, c.text}}});
    auto b = bind(chains);
    ASSERT_FALSE(b) << c.text;
    EXPECT_EQ(b.error().joined(), c.want) << c.text;
  }
}

TEST_F(ParamBindings, ParamOfAnotherLayerIsNotMapped) {
  std::vector<std::vector<LayerParamSource>> chains(1);
  chains[0].push_back({.pass_params = {{"only_here"}}, .cfg = {}});
  // The second layer maps only_here, a name that exists only in the first layer's passes, so
  // lookup happens per layer.
  chains[0].push_back({.pass_params = {{"other"}}, .cfg = {{"only_here", "1"}}});
  auto b = bind(chains);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().joined(), "shader doesn't have mapped param: only_here");
}

TEST_F(ParamBindings, SlotsBeyondEightBitsAreRefused) {
  // A PARAM at index 256 of its pass cannot be addressed; wrapping would hit index 0.
  std::vector<std::string> names;
  // Builds 257 names, p0 to p256, all in one pass.
  for (int i = 0; i <= 256; ++i) names.push_back("p" + std::to_string(i));
  std::vector<std::vector<LayerParamSource>> chains(1);
  chains[0].push_back({.pass_params = {names}, .cfg = {{"p256", "Peak"}}});
  auto b = bind(chains);
  ASSERT_FALSE(b);
  EXPECT_NE(b.error().joined().find("cannot be addressed"), std::string::npos) << b.error().joined();
  // Index 255 is the highest index accepted and gives slot {0, 0, 0, 255}.
  chains[0][0].cfg = {{"p255", "Peak"}};
  auto ok = bind(chains);
  ASSERT_TRUE(ok) << ok.error().joined();
  EXPECT_EQ(ok->deps.at(V::scene(SceneVarKind::Peak))[0].slot, (ParamSlot{0, 0, 0, 255}));
}

}  // namespace
}  // namespace lum::rendering
