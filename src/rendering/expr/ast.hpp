#pragma once
// Syntax tree of one expression text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "src/rendering/expr/lexer.hpp"

namespace lum::rendering::expr {

struct Node {
  enum class Kind : std::uint8_t {
    Number,  // number
    Name,    // name
    Unary,   // op, children[0]
    Binary,  // op, children[0] op children[1]
    Call,    // name(children...)
    Tuple,   // children[0], children[1], ...
    Block,   // children[0]; children[1]; ... (the last one's value)
  };

  Kind kind = Kind::Number;
  std::size_t offset = 0;  // where the node starts in the text
  float number = 0.0f;
  std::string name{};
  TokenKind op = TokenKind::End;
  std::vector<Node> children{};
};

}  // namespace lum::rendering::expr
