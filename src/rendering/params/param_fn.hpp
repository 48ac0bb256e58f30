#pragma once
// Compiled parameter expressions and their evaluation over the frame's inputs.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ruvo/midi_channel_state.hpp"
#include "src/rendering/expr/program.hpp"
#include "src/rendering/params/param_var.hpp"
#include "src/util/error.hpp"

namespace lum::rendering {

// What an expression reads in one evaluation.
struct ParamInputs {
  std::span<const ruvo::MidiChannelState, ruvo::midi_channel_count> midi;  // channel 0 first
  float peak = 0.0f;       // Peak
  float midi_beat = 0.0f;  // MidiBeat
  float midi_bar = 0.0f;   // MidiBar
  float bar_time = 0.0f;   // BarTime
};

// All sixteen channels at zero and every scalar 0.0.
ParamInputs zero_param_inputs();

// The value of one variable in the inputs: controllers as stored, velocities / 127.
float param_var_value(ParamVar v, const ParamInputs& in);

// A compiled expression with its own slots; a call overwrites them, so one
// ParamFn is never called from two places at once.
class ParamFn {
 public:
  // Evaluates; fails with "eval failed: <engine error>" or "expected number, got: <value>".
  Result<float> try_eval(const ParamInputs& in);

  // For the frame loop: a failing evaluation keeps `last` and is warned about
  // once per function.
  float eval(const ParamInputs& in, float last);

  const std::string& text() const { return text_; }
  std::span<const ParamVar> vars() const { return vars_; }

 private:
  friend Result<ParamFn> compile_param_expr(std::string text, std::span<const ParamVar> vars);

  std::string text_;
  expr::Program program_;
  std::vector<ParamVar> vars_;
  // Slot of each listed variable, or -1 when the text does not read it.
  std::vector<std::int32_t> var_slots_;
  bool warned_ = false;
};

// Compiles `text` with `vars` declared as variables (a variable listed twice is
// declared once). Errors as expr::compile.
Result<ParamFn> compile_param_expr(std::string text, std::span<const ParamVar> vars);

// Trial evaluation with zero inputs: refuses an expression that cannot yield a
// number (wrong argument count or type, a boolean or tuple result).
Status check_param_expr(ParamFn& fn);

}  // namespace lum::rendering
