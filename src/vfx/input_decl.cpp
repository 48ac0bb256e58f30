/*
 * Reads "//! INPUT" lines from a pass's code into a table that maps input slots 0-3 to iChannels.
 * It then checks each mapped channel against the pass inputs. parse_input_lines splits every
 * matching line at commas and hands each item to declare, which shares the table and a running
 * input counter. input_declarations looks up the kind of each mapped channel. Several INPUT lines
 * fill the same table, but using a slot twice fails.
 */
#include "src/vfx/input_decl.hpp"

#include <algorithm>

#include "src/vfx/params.hpp"

namespace lum::vfx {
namespace {

constexpr std::string_view prefix = "//! INPUT ";

// An unsigned 8-bit decimal number, a leading "+" allowed.
Result<uint8_t> parse_u8(std::string_view text) {
  // Only one plus is removed, so "++1" fails as an invalid digit.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return fail("cannot parse integer from empty string");
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return fail("invalid digit found in string");
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checked after each digit, so "256" fails and "255" passes, and the value never exceeds 2559.
    if (value > 255) return fail("number too large to fit in target type");
  }
  return static_cast<uint8_t>(value);
}

// An item is "channel" or "channel:input"; without a colon, the input is one past the previous
// item's input.
Status declare(std::array<std::optional<uint8_t>, 4>& table, std::string_view item, uint32_t& next_input) {
  item = trim_white_space(item);
  const size_t colon = item.find(':');
  const uint8_t channel = LUM_TRY(parse_u8(trim_white_space(item.substr(0, colon))));
  uint32_t input = next_input;
  if (colon != std::string_view::npos) input = LUM_TRY(parse_u8(trim_white_space(item.substr(colon + 1))));
  // Set before the checks, so "1:2, 3" gives channel 1 input 2 and channel 3 input 3.
  next_input = input + 1;
  if (input > 3) return failf("input {} for iChannel {} out of range (0..3)", input, channel);
  if (table[input]) return failf("input {} assigned to multiple iChannels", input);
  if (channel > 3) return failf("iChannel {} for input {} out of range", channel, input);
  table[input] = channel;
  return {};
}

}  // namespace

Result<std::array<std::optional<uint8_t>, 4>> parse_input_lines(std::string_view code) {
  std::array<std::optional<uint8_t>, 4> table;
  size_t start = 0;
  // The <= visits the empty text after a final line feed; start only passes size after the last
  // line.
  while (start <= code.size()) {
    size_t end = code.find('\n', start);
    if (end == std::string_view::npos) end = code.size();
    std::string_view line = code.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_white_space(line);
    if (line.size() < prefix.size() || !line.starts_with(prefix)) continue;
    const std::string_view rest = trim_white_space(line.substr(prefix.size()));
    // The counter restarts on every INPUT line, so each line's implicit inputs begin at 0.
    uint32_t next_input = 0;
    size_t item_start = 0;
    while (true) {
      const size_t comma = rest.find(',', item_start);
      // With no comma, npos as the length takes the rest of the line.
      const std::string_view item = rest.substr(item_start, comma == std::string_view::npos ? comma : comma - item_start);
      auto declared = declare(table, item, next_input);
      if (!declared) return std::unexpected(std::move(declared).error().context("//! INPUT"));
      if (comma == std::string_view::npos) break;
      item_start = comma + 1;
    }
  }
  return table;
}

Result<InputDeclarations> input_declarations(std::string_view code, const std::vector<vitrine::Input>& inputs) {
  const auto table = LUM_TRY(parse_input_lines(code));
  InputDeclarations out;
  for (size_t i = 0; i < 4; ++i) {
    if (!table[i]) continue;
    // The first pass input on the declared channel supplies the cube-map flag.
    const auto it = std::find_if(inputs.begin(), inputs.end(),
                                 [&](const vitrine::Input& in) { return in.channel == *table[i]; });
    // One declared channel without a matching pass input fails the whole call.
    if (it == inputs.end()) return fail("invalid pass input declaration. maybe no source assigned to iChannel?");
    out[i] = InputDeclaration{*table[i], it->type == vitrine::InputType::Cubemap};
  }
  return out;
}

}  // namespace lum::vfx
