// Per-frame cost of parameter expressions (goal: well under a microsecond each).
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "src/rendering/params/param_fn.hpp"

namespace {

using namespace lum::rendering;

// Stops the process on a compile error, so every timed binding has a working function.
ParamFn compiled(const std::string& text) {
  auto vars = find_param_vars(text);
  auto fn = compile_param_expr(text, *vars);
  if (!fn) lum::panic_with_error(fn.error());
  return std::move(*fn);
}

void run_binding(benchmark::State& state, const std::string& text) {
  // Channel 0 gets a controller value of 0.25 and velocity 100 on note 64; all other MIDI state
  // stays zero.
  std::array<lum::ruvo::MidiChannelState, 16> midi{};
  midi[0].cc[0] = 0.25f;
  midi[0].notes[64] = 100;
  ParamFn fn = compiled(text);
  ParamInputs in{.midi = midi, .peak = 0.5f, .midi_beat = 0.25f};
  float last = 0.0f;
  for (auto _ : state) {
    in.peak += 1e-6f;  // a new input each frame
    // Each result is passed into the next eval, so consecutive iterations depend on each other.
    last = fn.eval(in, last);
    benchmark::DoNotOptimize(last);
  }
}

void BM_ParamExprTypical(benchmark::State& state) { run_binding(state, "powi(1 - Ch0Cc0, 4)"); }
BENCHMARK(BM_ParamExprTypical);

void BM_ParamExprMixed(benchmark::State& state) {
  run_binding(state, "mix(0.2, 1.0, smoothstep(0, 1, Peak)) * (1 + Ch0Vel64) + sin(MidiBeat * 2 * PI) * 0.1");
}
BENCHMARK(BM_ParamExprMixed);

void BM_ParamExprConditional(benchmark::State& state) {
  // Peak is above 0.5 from the first frame (0.5 + 1e-6). If Ch0Cc0 reads the 0.25 set above, the
  // clamp branch is taken and gives 1.
  run_binding(state, "if(Peak > 0.5 && Ch0Cc0 < 0.5, clamp(Peak * 2, 0, 1), 0)");
}
BENCHMARK(BM_ParamExprConditional);

void BM_ParamExprCompile(benchmark::State& state) {
  const std::string text = "powi(1 - Ch0Cc0, 4)";
  auto vars = find_param_vars(text);
  for (auto _ : state) {
    // The variables are found once, outside the loop, so only compilation is timed.
    auto fn = compile_param_expr(text, *vars);
    benchmark::DoNotOptimize(fn);
  }
}
BENCHMARK(BM_ParamExprCompile);

}  // namespace
