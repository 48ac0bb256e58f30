/*
 * Splits ASCII expression text into tokens ending with one End token. Each token records its byte
 * offset and a view into the text, so the text must outlive the tokens. Number literals are
 * converted to floats while tokenizing, so the parser receives their values. Whitespace is
 * skipped, and every two-character operator is preferred over its one-character prefix. Each error
 * is a SyntaxError carrying the offset of the problem; token_spelling gives the wording used for
 * token kinds.
 */
#include "src/rendering/expr/lexer.hpp"

#include <charconv>

#include <fmt/format.h>

namespace lum::rendering::expr {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// A name starts with an ASCII letter or underscore and may continue with digits, so "x2_" is a
// single name.
bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || is_digit(c); }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Decimal literal: digits with an optional fraction and exponent, or a leading point.
std::size_t scan_number(std::string_view text, std::size_t i) {
  // Scanning is greedy: "1.5e-3" is one literal, and "1." is a literal that ends at the point.
  std::size_t j = i;
  while (j < text.size() && is_digit(text[j])) ++j;
  if (j < text.size() && text[j] == '.') {
    ++j;
    while (j < text.size() && is_digit(text[j])) ++j;
  }
  if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
    std::size_t k = j + 1;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
    // The exponent is taken only when a digit follows. For example, "2e+" scans as "2", and then
    // "e" and "+" become tokens of their own.
    if (k < text.size() && is_digit(text[k])) {
      while (k < text.size() && is_digit(text[k])) ++k;
      j = k;
    }
  }
  return j;
}

std::expected<float, std::string> parse_float(std::string_view lit) {
  float f = 0.0f;
  auto r = std::from_chars(lit.data(), lit.data() + lit.size(), f);
  // Unless the whole literal converts, the token is rejected.
  if (r.ec == std::errc() && r.ptr == lit.data() + lit.size()) return f;
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond float range: round through double so overflow gives inf, underflow 0.
    double d = 0.0;
    auto rd = std::from_chars(lit.data(), lit.data() + lit.size(), d);
    if (rd.ec == std::errc() && rd.ptr == lit.data() + lit.size()) return static_cast<float>(d);
    // Only reached when even a double cannot hold the value, such as "1e400".
    return std::unexpected(fmt::format("number out of range: {}", lit));
  }
  return std::unexpected(fmt::format("invalid number: {}", lit));
}

}  // namespace

std::string_view token_spelling(TokenKind kind) {
  switch (kind) {
    case TokenKind::Number: return "number";
    case TokenKind::Name: return "name";
    case TokenKind::LParen: return "(";
    case TokenKind::RParen: return ")";
    case TokenKind::Comma: return ",";
    case TokenKind::Semicolon: return ";";
    case TokenKind::Plus: return "+";
    case TokenKind::Minus: return "-";
    case TokenKind::Star: return "*";
    case TokenKind::Slash: return "/";
    case TokenKind::Caret: return "^";
    case TokenKind::Bang: return "!";
    case TokenKind::AndAnd: return "&&";
    case TokenKind::OrOr: return "||";
    case TokenKind::EqEq: return "==";
    case TokenKind::NotEq: return "!=";
    case TokenKind::Less: return "<";
    case TokenKind::Greater: return ">";
    case TokenKind::LessEq: return "<=";
    case TokenKind::GreaterEq: return ">=";
    case TokenKind::End: return "end of input";
  }
  return "?";
}

std::expected<std::vector<Token>, SyntaxError> tokenize(std::string_view text) {
  // The whole text is checked before tokenizing, and the error always reports offset 0, whatever
  // position the byte is at.
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return std::unexpected(SyntaxError{0, "Non-ASCII inputs are not supported"});

  std::vector<Token> out;
  std::size_t i = 0;
  // Records the token at offset i with a view of len characters and the number 0, then advances
  // past it.
  auto push = [&](TokenKind kind, std::size_t len) {
    out.push_back(Token{kind, i, text.substr(i, len), 0.0f});
    i += len;
  };
  // Looks one character ahead, for the two-character operators.
  auto next_is = [&](char c) { return i + 1 < text.size() && text[i + 1] == c; };

  while (i < text.size()) {
    char c = text[i];
    if (is_space(c)) {
      ++i;
      continue;
    }
    // A leading point starts a number only when a digit follows, so ".5" is a number and a lone
    // "." is an error.
    if (is_digit(c) || (c == '.' && i + 1 < text.size() && is_digit(text[i + 1]))) {
      std::size_t end = scan_number(text, i);
      std::string_view lit = text.substr(i, end - i);
      auto value = parse_float(lit);
      // The error offset is the start of the literal.
      if (!value) return std::unexpected(SyntaxError{i, value.error()});
      out.push_back(Token{TokenKind::Number, i, lit, *value});
      i = end;
      continue;
    }
    if (is_name_start(c)) {
      std::size_t end = i + 1;
      while (end < text.size() && is_name_char(text[end])) ++end;
      push(TokenKind::Name, end - i);
      continue;
    }
    switch (c) {
      case '(': push(TokenKind::LParen, 1); continue;
      case ')': push(TokenKind::RParen, 1); continue;
      case ',': push(TokenKind::Comma, 1); continue;
      case ';': push(TokenKind::Semicolon, 1); continue;
      case '+': push(TokenKind::Plus, 1); continue;
      case '-': push(TokenKind::Minus, 1); continue;
      case '*': push(TokenKind::Star, 1); continue;
      case '/': push(TokenKind::Slash, 1); continue;
      case '^': push(TokenKind::Caret, 1); continue;
      case '!':
        // "a!=b" gives NotEq, while "!a" gives Bang.
        if (next_is('=')) push(TokenKind::NotEq, 2);
        else push(TokenKind::Bang, 1);
        continue;
      case '<':
        if (next_is('=')) push(TokenKind::LessEq, 2);
        else push(TokenKind::Less, 1);
        continue;
      case '>':
        if (next_is('=')) push(TokenKind::GreaterEq, 2);
        else push(TokenKind::Greater, 1);
        continue;
      // A lone "=", "&" or "|" is not an operator; it falls through to the error below, so "a = b"
      // fails at the "=".
      case '=':
        if (next_is('=')) {
          push(TokenKind::EqEq, 2);
          continue;
        }
        break;
      case '&':
        if (next_is('&')) {
          push(TokenKind::AndAnd, 2);
          continue;
        }
        break;
      case '|':
        if (next_is('|')) {
          push(TokenKind::OrOr, 2);
          continue;
        }
        break;
      default:
        break;
    }
    // Printable characters are quoted in the error, and others are shown in hex. Tab, newline and
    // carriage return were skipped as space, so for example a form feed gives "unexpected
    // character 0x0c".
    if (c >= 0x20 && c < 0x7f)
      return std::unexpected(SyntaxError{i, fmt::format("unexpected character '{}'", c)});
    return std::unexpected(SyntaxError{i, fmt::format("unexpected character 0x{:02x}", static_cast<unsigned>(c))});
  }
  // The End token sits at text.size() with an empty view, so an error at the end of the input can
  // point just past the last character.
  out.push_back(Token{TokenKind::End, text.size(), {}, 0.0f});
  return out;
}

}  // namespace lum::rendering::expr
