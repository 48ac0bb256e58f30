#pragma once
// Splits an expression text into tokens.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace lum::rendering::expr {

enum class TokenKind : std::uint8_t {
  Number,
  Name,
  LParen,
  RParen,
  Comma,
  Semicolon,
  Plus,
  Minus,
  Star,
  Slash,
  Caret,
  Bang,
  AndAnd,
  OrOr,
  EqEq,
  NotEq,
  Less,
  Greater,
  LessEq,
  GreaterEq,
  End,
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::size_t offset = 0;  // byte offset in the text
  std::string_view text;
  float number = 0.0f;
};

// A syntax fault at a byte offset of the text.
struct SyntaxError {
  std::size_t offset = 0;
  std::string description;
};

// The operator's spelling ("+", "&&", ...), or a word for the other kinds.
std::string_view token_spelling(TokenKind kind);

// The token list always ends with an End token at the text's length.
std::expected<std::vector<Token>, SyntaxError> tokenize(std::string_view text);

}  // namespace lum::rendering::expr
