/*
 * Compiles parameter expressions with their MIDI and scalar variables declared, and evaluates them
 * over a frame's inputs. compile_param_expr declares each variable name once and records which
 * program slot each listed variable feeds. try_eval fills those slots from the inputs and runs the
 * program, and eval turns a failure into the previous value. check_param_expr is a one-off trial
 * run with all inputs at zero.
 */
#include "src/rendering/params/param_fn.hpp"

#include <algorithm>
#include <array>

#include "src/util/log.hpp"

namespace lum::rendering {
namespace {

constexpr std::string_view log_target = "lumatrope::rendering::params";

// Read-only zeros for trial evaluations.
const std::array<ruvo::MidiChannelState, ruvo::midi_channel_count> zero_channels{};

}  // namespace

ParamInputs zero_param_inputs() { return ParamInputs{.midi = zero_channels}; }

float param_var_value(ParamVar v, const ParamInputs& in) {
  if (v.kind == ParamVar::scene_kind) {
    switch (static_cast<SceneVarKind>(v.index)) {
      case SceneVarKind::Peak: return in.peak;
      case SceneVarKind::MidiBeat: return in.midi_beat;
      case SceneVarKind::MidiBar: return in.midi_bar;
      case SceneVarKind::BarTime: return in.bar_time;
    }
    // Reached only for an index outside the values SceneVarKind lists.
    return 0.0f;
  }
  // For a MIDI variable, index selects the channel, and number selects the note or the controller.
  const ruvo::MidiChannelState& ch = in.midi[v.index];
  // A velocity of 127 gives 1.0, and 64 gives about 0.504.
  if (v.is_velocity) return static_cast<float>(ch.notes[v.number]) / 127.0f;
  return ch.cc[v.number];
}

Result<float> ParamFn::try_eval(const ParamInputs& in) {
  for (std::size_t i = 0; i < vars_.size(); ++i)
    if (var_slots_[i] >= 0)
      program_.set_number(static_cast<std::uint32_t>(var_slots_[i]), param_var_value(vars_[i], in));
  auto result = program_.run();
  if (!result) return failf("eval failed: {}", result.error().joined());
  // A tuple or boolean result fails; e.g. the text "1, 2" reports "expected number, got: (1, 2)".
  if (!result->is_number()) return failf("expected number, got: {}", expr::to_string(*result));
  return result->number;
}

float ParamFn::eval(const ParamInputs& in, float last) {
  auto value = try_eval(in);
  if (value) return *value;
  if (!warned_) {
    warned_ = true;
    LUM_WARN("param expression \"{}\" keeps its last value: {}", text_, value.error().joined());
  }
  return last;
}

Result<ParamFn> compile_param_expr(std::string text, std::span<const ParamVar> vars) {
  std::vector<std::string> names;
  for (ParamVar v : vars) {
    std::string name = param_var_name(v);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  }
  ParamFn fn;
  // Compiled before text is moved into text_, because compile still reads it here.
  fn.program_ = LUM_TRY(expr::compile(text, names));
  fn.text_ = std::move(text);
  // vars_ keeps duplicates, and var_slots_ stays parallel to it, so a repeated variable is written
  // twice with the same value.
  fn.vars_.assign(vars.begin(), vars.end());
  // Names are resolved to slots once here rather than at every call.
  for (ParamVar v : fn.vars_) {
    auto slot = fn.program_.slot_of(param_var_name(v));
    fn.var_slots_.push_back(slot ? static_cast<std::int32_t>(*slot) : -1);
  }
  return fn;
}

Status check_param_expr(ParamFn& fn) {
  // The value is discarded; only whether the evaluation succeeds matters.
  LUM_TRY(fn.try_eval(zero_param_inputs()));
  return {};
}

}  // namespace lum::rendering
