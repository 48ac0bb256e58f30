/*
 * Names and finds the variables that parameter expressions read. Scene variables map to fixed
 * names, and MIDI variables are formatted from a channel plus either a controller number or a note
 * number. A text is scanned for both kinds: parse_u8 reads the digit runs after "Ch", "Cc" and
 * "Vel", and the range checks that follow narrow its 0-255 result to the MIDI ranges.
 */
#include "src/rendering/params/param_var.hpp"

#include <array>

#include <fmt/format.h>


namespace lum::rendering {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The digit run at `pos` as an unsigned byte (leading zeros allowed); advances `pos`.
Result<std::uint8_t> parse_u8(std::string_view text, std::size_t& pos, std::string_view context) {
  std::size_t start = pos;
  unsigned value = 0;
  bool too_large = false;
  while (pos < text.size() && is_digit(text[pos])) {
    value = value * 10 + static_cast<unsigned>(text[pos] - '0');
    // Once past 255 the value is pinned to 256, so "300" goes 3, 30, then 256 and fails, and no
    // digit run, however long, can overflow unsigned.
    if (value > 255) {
      too_large = true;
      value = 256;  // keeps the sum bounded over long runs
    }
    ++pos;
  }
  if (pos == start) return std::unexpected(Error("cannot parse integer from empty string").context(std::string(context)));
  if (too_large) return std::unexpected(Error("number too large to fit in target type").context(std::string(context)));
  return static_cast<std::uint8_t>(value);
}

}  // namespace

std::string_view scene_var_name(SceneVarKind kind) {
  switch (kind) {
    case SceneVarKind::Peak: return "Peak";
    case SceneVarKind::MidiBeat: return "MidiBeat";
    case SceneVarKind::MidiBar: return "MidiBar";
    case SceneVarKind::BarTime: return "BarTime";
  }
  return "?";
}

std::string param_var_name(ParamVar v) {
  // A scene variable keeps its SceneVarKind in index, and a MIDI one formats from its fields:
  // controller(0, 7) gives "Ch0Cc7", velocity(3, 64) gives "Ch3Vel64".
  if (v.kind == ParamVar::scene_kind) return std::string(scene_var_name(static_cast<SceneVarKind>(v.index)));
  return fmt::format("Ch{}{}{}", v.index, v.is_velocity ? "Vel" : "Cc", v.number);
}

std::uint64_t param_var_hash(ParamVar v) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::uint8_t b : std::array{v.kind, v.index, v.is_velocity, v.number}) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return h;
}

Result<std::vector<ParamVar>> find_param_vars(std::string_view text) {
  std::vector<ParamVar> vars;
  for (SceneVarKind k : scene_var_kinds)
    if (text.find(scene_var_name(k)) != std::string_view::npos) vars.push_back(ParamVar::scene(k));

  // Every "Ch" must be followed by a digit, or the whole search fails with the "Ch" context.
  // "Ch3Vel64" reads channel 3, steps over "Vel" and reads note 64. A "Ch<n>" followed by neither
  // suffix adds nothing, and the search resumes two characters past that "Ch".
  for (std::size_t at = text.find("Ch"); at != std::string_view::npos; at = text.find("Ch", at + 2)) {
    std::size_t pos = at + 2;
    std::uint8_t channel = LUM_TRY(parse_u8(text, pos, "Ch"));
    // parse_u8 already rejects values above 255, so these checks only narrow the result to
    // channels 0-15, controllers 0-119 and notes 0-127.
    if (channel >= 16) return failf("midi channel {} out of range", channel);
    std::string_view rest = text.substr(pos);
    if (rest.starts_with("Cc")) {
      pos += 2;
      std::uint8_t cc = LUM_TRY(parse_u8(text, pos, "Cc"));
      if (cc >= 120) return failf("CC {} out of range", cc);
      vars.push_back(ParamVar::controller(channel, cc));
    } else if (rest.starts_with("Vel")) {
      pos += 3;
      std::uint8_t note = LUM_TRY(parse_u8(text, pos, "pitch"));
      if (note >= 128) return failf("pitch {} out of range", note);
      vars.push_back(ParamVar::velocity(channel, note));
    }
  }
  return vars;
}

}  // namespace lum::rendering
