#pragma once
// The variables parameter expressions read, their names, and how a text names them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/util/error.hpp"

namespace lum::rendering {

// Scalar variables; the member name is the variable's name in expressions.
enum class SceneVarKind : std::uint8_t { Peak = 0, MidiBeat = 1, MidiBar = 2, BarTime = 3 };
inline constexpr SceneVarKind scene_var_kinds[] = {SceneVarKind::Peak, SceneVarKind::MidiBeat,
                                                   SceneVarKind::MidiBar, SceneVarKind::BarTime};
std::string_view scene_var_name(SceneVarKind kind);

// One variable that an expression reads: {kind, index, is_velocity, number}.
struct ParamVar {
  static constexpr std::uint8_t scene_kind = 0;
  static constexpr std::uint8_t midi_kind = 1;

  std::uint8_t kind = scene_kind;
  std::uint8_t index = 0;        // SceneVarKind, or the MIDI channel 0-15
  std::uint8_t is_velocity = 0;  // MIDI: 0 controller value, 1 note velocity
  std::uint8_t number = 0;       // MIDI: controller 0-119 or note 0-127

  static constexpr ParamVar scene(SceneVarKind k) { return {scene_kind, static_cast<std::uint8_t>(k), 0, 0}; }
  static constexpr ParamVar controller(std::uint8_t channel, std::uint8_t cc) { return {midi_kind, channel, 0, cc}; }
  static constexpr ParamVar velocity(std::uint8_t channel, std::uint8_t note) { return {midi_kind, channel, 1, note}; }

  bool operator==(const ParamVar&) const = default;
};

// "Peak", "Ch0Cc7", "Ch3Vel64": decimal numbers without leading zeros.
std::string param_var_name(ParamVar v);

// 64-bit FNV-1a over the four fields in order.
std::uint64_t param_var_hash(ParamVar v);
struct ParamVarHash {
  std::size_t operator()(ParamVar v) const { return static_cast<std::size_t>(param_var_hash(v)); }
};

// The variables a text reads: scene variables by plain substring search, in
// SceneVarKind order, then every "Ch<n>Cc<m>" / "Ch<n>Vel<m>" in text order
// (repetitions kept). Errors: "midi channel {} out of range", "CC {} out of range",
// "pitch {} out of range", or the contexts "Ch", "Cc", "pitch" over a number
// parse failure.
Result<std::vector<ParamVar>> find_param_vars(std::string_view text);

}  // namespace lum::rendering
