#pragma once
// "//! INPUT" declarations: a pass opens its iChannels to the custom inputs of a chain.
//   //! INPUT 2, 3     input 0 feeds iChannel2, input 1 feeds iChannel3
//   //! INPUT 1:2      input 2 feeds iChannel1
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "src/util/error.hpp"
#include "vitrine/model.hpp"

namespace lum::vfx {

struct InputDeclaration {
  uint8_t channel = 0;      // the iChannel the input feeds
  bool is_cubemap = false;  // the pass's input on that channel is a cube map
  bool operator==(const InputDeclaration&) const = default;
};
// Index: the input (0-3).
using InputDeclarations = std::array<std::optional<InputDeclaration>, 4>;

// The iChannel of each declared input, read from the pass's own code. Errors inside
// the context "//! INPUT".
Result<std::array<std::optional<uint8_t>, 4>> parse_input_lines(std::string_view code);

// The declarations with the kind of the pass input each one's channel names.
Result<InputDeclarations> input_declarations(std::string_view code, const std::vector<vitrine::Input>& inputs);

}  // namespace lum::vfx
