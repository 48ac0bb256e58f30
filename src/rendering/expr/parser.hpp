#pragma once
// Recursive-descent parser of the expression language.
//
// Priorities, lowest first, all binary levels left-associative:
//   ;  (block)   ,  (tuple)   && ||   == != < > <= >=   + -   * /   prefix - !   ^
// A prefix operator binds looser than `^` on its left (-2^2 is -(2^2)) but may
// stand in front of an exponent (2^-1 is 2^(-1)).
#include <expected>
#include <string_view>

#include "src/rendering/expr/ast.hpp"
#include "src/rendering/expr/lexer.hpp"

namespace lum::rendering::expr {

// Deeper texts are refused rather than risking the stack.
inline constexpr int max_nesting = 200;

std::expected<Node, SyntaxError> parse(std::string_view text);

}  // namespace lum::rendering::expr
