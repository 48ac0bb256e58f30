/*
 * Turns an expression text into a Node tree by recursive descent over the token list from
 * tokenize. Each precedence level is a Parser method that calls the next tighter one: left_chain
 * builds left-grouped Binary nodes, and prefixed handles - and !. block is the only entry point,
 * and it requires the whole input to be consumed. A shared depth counter rises with each operator,
 * prefix, parenthesis and call and is restored when that construct is finished, so nesting past
 * max_nesting fails with an error instead of exhausting the stack. Each error carries the byte
 * offset of the offending token.
 */
#include "src/rendering/expr/parser.hpp"

#include <fmt/format.h>

namespace lum::rendering::expr {
namespace {

using ParseResult = std::expected<Node, SyntaxError>;

// Unwraps a parse step or returns its error.
#define LUM_PARSE(expr)                                                         \
  ({                                                                            \
    auto lum_parse_r_ = (expr);                                                 \
    if (!lum_parse_r_) return std::unexpected(std::move(lum_parse_r_).error()); \
    std::move(*lum_parse_r_);                                                   \
  })

// Counts one level of depth or returns the nesting error.
#define LUM_DEEPER(offset)                                    \
  do {                                                        \
    if (auto lum_deeper_r_ = deeper(offset); !lum_deeper_r_) \
      return std::unexpected(std::move(lum_deeper_r_).error()); \
  } while (0)

// && and || share one level, so a || b && c groups as (a || b) && c.
bool is_logic(TokenKind k) { return k == TokenKind::AndAnd || k == TokenKind::OrOr; }
// Comparisons chain like the other levels: 1 < 2 < 3 parses as (1 < 2) < 3.
bool is_comparison(TokenKind k) {
  return k == TokenKind::EqEq || k == TokenKind::NotEq || k == TokenKind::Less || k == TokenKind::Greater ||
         k == TokenKind::LessEq || k == TokenKind::GreaterEq;
}
bool is_additive(TokenKind k) { return k == TokenKind::Plus || k == TokenKind::Minus; }
bool is_multiplicative(TokenKind k) { return k == TokenKind::Star || k == TokenKind::Slash; }
bool is_power(TokenKind k) { return k == TokenKind::Caret; }

// Numbers and names quote their text after the kind's word, operators are quoted by their
// spelling, and End gets its own wording because it has no text.
SyntaxError unexpected(const Token& t) {
  switch (t.kind) {
    case TokenKind::End:
      return {t.offset, "unexpected end of input"};
    case TokenKind::Number:
    case TokenKind::Name:
      return {t.offset, fmt::format("unexpected {} '{}'", token_spelling(t.kind), t.text)};
    default:
      return {t.offset, fmt::format("unexpected '{}'", token_spelling(t.kind))};
  }
}

class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  ParseResult block() {
    Node first = LUM_PARSE(tuple());
    // A single statement is returned as it is, not wrapped in a one-child Block.
    if (peek().kind != TokenKind::Semicolon) return at_end(std::move(first));
    Node node{.kind = Node::Kind::Block, .offset = first.offset};
    node.children.push_back(std::move(first));
    while (peek().kind == TokenKind::Semicolon) {
      advance();
      node.children.push_back(LUM_PARSE(tuple()));
    }
    return at_end(std::move(node));
  }

 private:
  using Rule = ParseResult (Parser::*)();

  // Indexing needs no bound check: the list ends with End, and each advance follows a check that
  // the current token is some other kind, so pos_ never moves past End.
  const Token& peek() const { return tokens_[pos_]; }
  const Token& advance() { return tokens_[pos_++]; }

  ParseResult at_end(Node node) {
    // Trailing tokens are rejected, e.g. "1 2" fails at the offset of the 2.
    if (peek().kind != TokenKind::End) return std::unexpected(unexpected(peek()));
    return node;
  }

  // Every step that deepens the tree or the recursion passes through here, so
  // both stay bounded whatever the text.
  std::expected<void, SyntaxError> deeper(std::size_t offset) {
    // The counter accumulates across all levels, so the limit bounds the total nesting rather than
    // the nesting of any one construct.
    if (++depth_ > max_nesting) return std::unexpected(SyntaxError{offset, "expression nested too deeply"});
    return {};
  }

  // first (op next)*, grouped to the left.
  template <class IsOp>
  ParseResult left_chain(Rule first, Rule next, IsOp is_op) {
    Node lhs = LUM_PARSE((this->*first)());
    // Each operator adds a level because it wraps the tree built so far, and depth_ is restored
    // once the chain is finished. Starting from depth 0, the 201st '+' in one chain fails.
    int saved = depth_;
    while (is_op(peek().kind)) {
      const Token& op = advance();
      LUM_DEEPER((op.offset));
      Node rhs = LUM_PARSE((this->*next)());
      // The node's offset is where its left operand starts, not where the operator is.
      Node n{.kind = Node::Kind::Binary, .offset = lhs.offset, .op = op.kind};
      n.children.push_back(std::move(lhs));
      n.children.push_back(std::move(rhs));
      lhs = std::move(n);
    }
    depth_ = saved;
    return lhs;
  }

  ParseResult tuple() {
    Node first = LUM_PARSE(logic());
    // A single element stays as it is; a Tuple node needs at least one comma.
    if (peek().kind != TokenKind::Comma) return first;
    Node node{.kind = Node::Kind::Tuple, .offset = first.offset};
    node.children.push_back(std::move(first));
    while (peek().kind == TokenKind::Comma) {
      advance();
      // Elements are parsed at the logic level, so a ';' ends the tuple and is left for block to
      // handle.
      node.children.push_back(LUM_PARSE(logic()));
    }
    return node;
  }

  ParseResult logic() { return left_chain(&Parser::comparison, &Parser::comparison, is_logic); }
  ParseResult comparison() { return left_chain(&Parser::sum, &Parser::sum, is_comparison); }
  ParseResult sum() { return left_chain(&Parser::product, &Parser::product, is_additive); }
  ParseResult product() { return left_chain(&Parser::unary, &Parser::unary, is_multiplicative); }

  // Prefix `-` and `!` in front of an operand parsed by `operand`.
  ParseResult prefixed(Rule operand) {
    const Token& t = peek();
    // Without a prefix, no depth is counted.
    if (t.kind != TokenKind::Minus && t.kind != TokenKind::Bang) return (this->*operand)();
    advance();
    int saved = depth_;
    LUM_DEEPER((t.offset));
    // Each stacked prefix recurses, so --x counts two levels.
    Node inner = LUM_PARSE(prefixed(operand));
    depth_ = saved;
    Node n{.kind = Node::Kind::Unary, .offset = t.offset, .op = t.kind};
    n.children.push_back(std::move(inner));
    return n;
  }

  // A prefix takes the whole power chain: -2^2 is -(2^2).
  ParseResult unary() { return prefixed(&Parser::power); }
  // The right side of each '^' goes through exponent, but the chain still groups left: 2^3^2 is
  // (2^3)^2 = 64.
  ParseResult power() { return left_chain(&Parser::primary, &Parser::exponent, is_power); }
  // An exponent may carry its own prefix: 2^-1.
  ParseResult exponent() { return prefixed(&Parser::primary); }

  ParseResult primary() {
    const Token& t = peek();
    switch (t.kind) {
      case TokenKind::Number:
        advance();
        return Node{.kind = Node::Kind::Number, .offset = t.offset, .number = t.number};
      case TokenKind::Name:
        advance();
        // A name followed by '(' is a call; otherwise it is a variable read.
        if (peek().kind == TokenKind::LParen) return call(t);
        return Node{.kind = Node::Kind::Name, .offset = t.offset, .name = std::string(t.text)};
      case TokenKind::LParen: {
        advance();
        int saved = depth_;
        LUM_DEEPER((t.offset));
        // Parentheses open a full tuple, so (1, 2) is a Tuple, but not a block: a ';' inside fails
        // at the closing-paren check.
        Node inner = LUM_PARSE(tuple());
        depth_ = saved;
        if (peek().kind != TokenKind::RParen)
          return std::unexpected(SyntaxError{peek().offset, fmt::format("expected ')' to close '(' at {}", t.offset)});
        advance();
        // No node is made for the parentheses; the inner node keeps its own offset.
        return inner;
      }
      default:
        return std::unexpected(unexpected(t));
    }
  }

  ParseResult call(const Token& name) {
    advance();  // (
    int saved = depth_;
    LUM_DEEPER((name.offset));
    Node n{.kind = Node::Kind::Call, .offset = name.offset, .name = std::string(name.text)};
    if (peek().kind != TokenKind::RParen) {
      // Arguments are parsed below the tuple level, so commas separate them, and f((1, 2)) passes
      // one tuple argument. An empty list gives a Call with no children.
      n.children.push_back(LUM_PARSE(logic()));
      while (peek().kind == TokenKind::Comma) {
        advance();
        n.children.push_back(LUM_PARSE(logic()));
      }
    }
    if (peek().kind != TokenKind::RParen)
      return std::unexpected(
          SyntaxError{peek().offset, fmt::format("expected ')' to close the call of {}", name.text)});
    advance();
    depth_ = saved;
    return n;
  }

  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

#undef LUM_PARSE
#undef LUM_DEEPER

}  // namespace

std::expected<Node, SyntaxError> parse(std::string_view text) {
  // Lexing errors are returned unchanged, before any parsing starts.
  auto tokens = tokenize(text);
  if (!tokens) return std::unexpected(std::move(tokens).error());
  return Parser(std::move(*tokens)).block();
}

}  // namespace lum::rendering::expr
