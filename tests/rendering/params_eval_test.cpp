#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "src/rendering/params/param_fn.hpp"
#include "src/util/log.hpp"

namespace lum::rendering {
namespace {

// Compiles a text with the variables it names, as the scene loader does.
ParamFn make(const std::string& text) {
  auto vars = find_param_vars(text);
  EXPECT_TRUE(vars) << text;
  auto fn = compile_param_expr(text, *vars);
  EXPECT_TRUE(fn) << text << ": " << fn.error().joined();
  return std::move(*fn);
}

class ParamEval : public ::testing::Test {
 protected:
  ParamInputs inputs() { return ParamInputs{.midi = channels}; }
  std::array<ruvo::MidiChannelState, 16> channels{};
};

TEST_F(ParamEval, VelocityIsScaledTo127) {
  ParamFn fn = make("Ch0Vel64");
  struct Case {
    std::uint8_t velocity;
    float want;
  };
  for (Case c : {Case{127, 1.0f}, Case{64, 64.0f / 127.0f}, Case{0, 0.0f}}) {
    channels[0].notes[64] = c.velocity;
    EXPECT_EQ(fn.try_eval(inputs()).value(), c.want) << int(c.velocity);
  }
  channels[1].notes[64] = 127;  // another channel does not leak in
  EXPECT_EQ(fn.try_eval(inputs()).value(), 0.0f);
}

TEST_F(ParamEval, ControllersAreTakenAsStored) {
  channels[0].cc[0] = 0.3f;
  channels[15].cc[119] = 0.25f;
  EXPECT_EQ(make("Ch0Cc0").try_eval(inputs()).value(), 0.3f);
  EXPECT_EQ(make("powi(1 - Ch0Cc0, 4)").try_eval(inputs()).value(), std::pow(1.0f - 0.3f, 4.0f));
  EXPECT_EQ(make("Ch15Cc119 + Ch0Cc0 * 0").try_eval(inputs()).value(), 0.25f);
}

TEST_F(ParamEval, SceneVariablesReadTheirFields) {
  ParamInputs in = inputs();
  in.peak = 1.0f;
  in.midi_beat = 2.0f;
  in.midi_bar = 3.0f;
  in.bar_time = 4.0f;
  EXPECT_EQ(make("Peak * 1000 + MidiBeat * 100 + MidiBar * 10 + BarTime").try_eval(in).value(), 1234.0f);
  // Without audio or MIDI every scalar is 0.0.
  for (const char* t : {"Peak", "MidiBeat", "MidiBar", "BarTime"})
    EXPECT_EQ(make(t).try_eval(zero_param_inputs()).value(), 0.0f) << t;
}

TEST_F(ParamEval, ConstantsAndRepeatedVariables) {
  EXPECT_EQ(make("0.5").try_eval(inputs()).value(), 0.5f);
  channels[2].cc[3] = 0.5f;
  EXPECT_EQ(make("Ch2Cc3 * Ch2Cc3").try_eval(inputs()).value(), 0.25f);
  // A listed variable the text does not read has no slot and is skipped.
  const ParamVar peak[] = {ParamVar::scene(SceneVarKind::Peak)};
  auto unread = compile_param_expr("1 + 1", peak);
  ASSERT_TRUE(unread);
  EXPECT_EQ(unread->try_eval(inputs()).value(), 2.0f);
  // A padded spelling is listed unpadded, so the text's own name is undefined.
  auto padded = compile_param_expr("Ch01Cc2", *find_param_vars("Ch01Cc2"));
  ASSERT_FALSE(padded);
  EXPECT_EQ(padded.error().joined(), "compile: undefined name: Ch01Cc2");
}

TEST_F(ParamEval, FunctionsDoNotShareSlots) {
  ParamFn a = make("Peak");
  ParamFn b = a;  // a copy, as a second binding of the same text gets
  ParamInputs one = inputs();
  one.peak = 1.0f;
  ParamInputs two = inputs();
  two.peak = 2.0f;
  EXPECT_EQ(a.try_eval(one).value(), 1.0f);
  EXPECT_EQ(b.try_eval(two).value(), 2.0f);
  EXPECT_EQ(a.try_eval(one).value(), 1.0f);
}

TEST_F(ParamEval, NonNumbersAreDescribed) {
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"1 < 2", "expected number, got: true"},
      {"sin", "expected number, got: <function sin>"},
      {"1, Peak", "expected number, got: (1, 0)"},
      {"sin(1, 2)", "eval failed: sin takes 1 argument, got 2"},
      {"if(Peak, 1, 2)", "eval failed: if expects a boolean condition, got: 0"},
  };
  for (const auto& c : cases) {
    ParamFn fn = make(c.text);
    auto v = fn.try_eval(inputs());
    ASSERT_FALSE(v) << c.text;
    EXPECT_EQ(v.error().joined(), c.want) << c.text;
    EXPECT_FALSE(check_param_expr(fn)) << c.text;
  }
  ParamFn ok = make("if(Peak > 0.5, 1, 0)");
  EXPECT_TRUE(check_param_expr(ok));
}

TEST_F(ParamEval, RunTimeFailureKeepsLastValueAndWarnsOnce) {
  // Passes the trial (Peak 0 picks 1) but yields a boolean once Peak is high.
  ParamFn fn = make("if(Peak > 0.5, Peak > 0, 1)");
  ASSERT_TRUE(check_param_expr(fn));
  std::string log;
  log::set_capture(&log);
  ParamInputs high = inputs();
  high.peak = 0.9f;
  EXPECT_EQ(fn.eval(high, 0.25f), 0.25f);
  EXPECT_EQ(fn.eval(high, 0.75f), 0.75f);
  EXPECT_EQ(fn.eval(inputs(), 0.75f), 1.0f);
  EXPECT_EQ(fn.eval(high, 1.0f), 1.0f);
  log::set_capture(nullptr);
  EXPECT_EQ(log,
            "[WARN ] param expression \"if(Peak > 0.5, Peak > 0, 1)\" keeps its last value: expected number, got: "
            "true\n");
}

}  // namespace
}  // namespace lum::rendering
