#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/rendering/params/param_var.hpp"

namespace lum::rendering {
namespace {

using V = ParamVar;

TEST(ParamVars, FoundInOrder) {
  struct Case {
    std::string text;
    std::vector<ParamVar> want;
  };
  const Case cases[] = {
      {"0.5", {}},
      {"Ch0Vel64", {{1, 0, 1, 64}}},
      {"powi(1 - Ch0Cc0, 4)", {{1, 0, 0, 0}}},
      {"Ch15Cc119 + Ch15Vel127", {V::controller(15, 119), V::velocity(15, 127)}},
      // Scene variables first, in fixed order, whatever the text order.
      {"BarTime + MidiBar + Ch2Cc3 + Peak + MidiBeat",
       {V::scene(SceneVarKind::Peak), V::scene(SceneVarKind::MidiBeat), V::scene(SceneVarKind::MidiBar),
        V::scene(SceneVarKind::BarTime), V::controller(2, 3)}},
      // A MIDI variable written twice is listed twice; a scene variable once.
      {"Ch0Cc1 * Ch0Cc1 + Peak + Peak", {V::scene(SceneVarKind::Peak), V::controller(0, 1), V::controller(0, 1)}},
      // Plain substring search: a longer name counts too.
      {"Peaky", {V::scene(SceneVarKind::Peak)}},
      // Leading zeros are read; compilation later looks for the unpadded name.
      {"Ch01Cc2", {V::controller(1, 2)}},
      {"Ch1Cc002", {V::controller(1, 2)}},
      // "Ch<n>" followed by neither Cc nor Vel names nothing.
      {"Ch3 + Ch3x", {}},
      {"Ch1Cc2Ch3Vel4", {V::controller(1, 2), V::velocity(3, 4)}},
  };
  for (const auto& c : cases) {
    auto got = find_param_vars(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error().joined();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(ParamVars, RangeAndNumberErrors) {
  struct Case {
    std::string text;
    std::vector<std::string> chain;
  };
  const Case cases[] = {
      {"Ch16Cc0", {"midi channel 16 out of range"}},
      {"Ch0Cc120", {"CC 120 out of range"}},
      {"Ch0Vel128", {"pitch 128 out of range"}},
      {"Ch0Vel300", {"pitch", "number too large to fit in target type"}},
      {"Ch0Cc256", {"Cc", "number too large to fit in target type"}},
      {"Ch999Cc0", {"Ch", "number too large to fit in target type"}},
      {"Chx", {"Ch", "cannot parse integer from empty string"}},
      {"Peak + Ch", {"Ch", "cannot parse integer from empty string"}},
      {"Ch0Cc", {"Cc", "cannot parse integer from empty string"}},
      {"Ch0Velocity", {"pitch", "cannot parse integer from empty string"}},
      {"Ch00000000000000000000000000001Cc300", {"Cc", "number too large to fit in target type"}},
  };
  for (const auto& c : cases) {
    auto got = find_param_vars(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().chain(), c.chain) << c.text;
  }
}

TEST(ParamVars, NamesAndHash) {
  EXPECT_EQ(param_var_name(V::scene(SceneVarKind::Peak)), "Peak");
  EXPECT_EQ(param_var_name(V::scene(SceneVarKind::MidiBeat)), "MidiBeat");
  EXPECT_EQ(param_var_name(V::scene(SceneVarKind::MidiBar)), "MidiBar");
  EXPECT_EQ(param_var_name(V::scene(SceneVarKind::BarTime)), "BarTime");
  EXPECT_EQ(param_var_name(V::controller(0, 0)), "Ch0Cc0");
  EXPECT_EQ(param_var_name(V::velocity(10, 64)), "Ch10Vel64");
  // 64-bit FNV-1a of the bytes 01 00 01 40 (worked out independently).
  EXPECT_EQ(param_var_hash(V::velocity(0, 64)), 0xad2e7077479ba74dull);
  EXPECT_NE(param_var_hash(V::controller(1, 2)), param_var_hash(V::controller(2, 1)));
}

}  // namespace
}  // namespace lum::rendering
