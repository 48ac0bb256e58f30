/*
 * Compiles expression text into a stack-machine Program. The text is parsed into a tree, and
 * Compiler walks that tree in post-order, appending one instruction per node to the Program's
 * code. Every name is resolved once into a slot holding its value: a variable, a constant or a
 * native function. While emitting, the compiler tracks the stack depth each instruction leaves.
 * finish must come after emit, because it sizes the Program's value stack to the peak depth, and
 * run relies on that size without checking bounds.
 */
#include "src/rendering/expr/program.hpp"

#include <algorithm>

#include "src/rendering/expr/natives.hpp"
#include "src/rendering/expr/parser.hpp"

namespace lum::rendering::expr {

class Compiler {
 public:
  Compiler(Program& out, std::span<const std::string> variables) : out_(out), variables_(variables) {}

  // Children are emitted before their node's instruction, so each operator finds its operands on
  // top of the stack, left operand lower.
  Status emit(const Node& n) {
    switch (n.kind) {
      case Node::Kind::Number:
        push(Instr{.op = Op::Push, .number = n.number}, +1);
        return {};
      case Node::Kind::Name: {
        std::uint32_t slot = LUM_TRY(slot_for(n.name));
        push(Instr{.op = Op::Load, .arg = slot}, +1);
        return {};
      }
      case Node::Kind::Unary:
        LUM_TRY(emit(n.children[0]));
        // Only Minus becomes Neg; any other unary operator becomes Not. The stack change is 0
        // because one value is replaced by one.
        push(Instr{.op = n.op == TokenKind::Minus ? Op::Neg : Op::Not}, 0);
        return {};
      case Node::Kind::Binary:
        LUM_TRY(emit(n.children[0]));
        LUM_TRY(emit(n.children[1]));
        push(Instr{.op = binary_op(n.op)}, -1);
        return {};
      case Node::Kind::Call: {
        // The callee is resolved before its arguments, so an unknown function name fails first.
        // The callee's value stays in its slot and is never pushed. The stack change is 1 - argc:
        // for example, f(a, b) gives -1, and f() gives +1.
        std::uint32_t slot = LUM_TRY(slot_for(n.name));
        for (const Node& c : n.children) LUM_TRY(emit(c));
        auto argc = static_cast<std::uint32_t>(n.children.size());
        push(Instr{.op = Op::Call, .arg = slot, .count = argc}, 1 - static_cast<int>(argc));
        return {};
      }
      case Node::Kind::Tuple: {
        for (const Node& c : n.children) LUM_TRY(emit(c));
        auto count = static_cast<std::uint32_t>(n.children.size());
        // Like a call, n items collapse into one value; for example, a 3-tuple gives -2.
        push(Instr{.op = Op::Tuple, .count = count}, 1 - static_cast<int>(count));
        return {};
      }
      case Node::Kind::Block:
        for (std::size_t i = 0; i < n.children.size(); ++i) {
          LUM_TRY(emit(n.children[i]));
          // Every statement's value except the last is discarded. For example, "a; b; c" emits a,
          // Pop, b, Pop, c, which leaves exactly one value.
          if (i + 1 < n.children.size()) push(Instr{.op = Op::Pop}, -1);
        }
        return {};
    }
    return {};
  }

  // The minimum of 1 keeps the stack non-empty even when no push happened. For example, "1+2"
  // peaks at depth 2.
  void finish() { out_.stack_.resize(std::max<std::size_t>(max_depth_, 1)); }

 private:
  void push(Instr i, int stack_change) {
    out_.code_.push_back(i);
    depth_ += stack_change;
    max_depth_ = std::max(max_depth_, depth_);
  }

  static Op binary_op(TokenKind k) {
    switch (k) {
      case TokenKind::Plus: return Op::Add;
      case TokenKind::Minus: return Op::Sub;
      case TokenKind::Star: return Op::Mul;
      case TokenKind::Slash: return Op::Div;
      case TokenKind::Caret: return Op::Pow;
      case TokenKind::EqEq: return Op::Eq;
      case TokenKind::NotEq: return Op::Ne;
      case TokenKind::Less: return Op::Lt;
      case TokenKind::Greater: return Op::Gt;
      case TokenKind::LessEq: return Op::Le;
      case TokenKind::GreaterEq: return Op::Ge;
      case TokenKind::AndAnd: return Op::And;
      case TokenKind::OrOr: return Op::Or;
      default: break;
    }
    // Any token with no matching instruction in a Binary node is treated as an internal fault and
    // panics; it is not reported as a user error.
    panic("binary operator without an instruction");
  }

  // The environment's value of a name, as a new slot on first use.
  Result<std::uint32_t> slot_for(const std::string& name) {
    // Names are deduplicated, so "x + x" emits two loads of one slot.
    if (auto s = out_.slot_of(name)) return *s;
    Value v = LUM_TRY(lookup(name));
    out_.slots_.push_back(std::move(v));
    out_.slot_names_.push_back(name);
    return static_cast<std::uint32_t>(out_.slots_.size() - 1);
  }

  // Variables are added to the environment last, so they would shadow the rest.
  Result<Value> lookup(const std::string& name) const {
    // A declared variable starts in its slot as the number 0.
    if (std::find(variables_.begin(), variables_.end(), name) != variables_.end()) return Value::of_number(0.0f);
    if (name == "PI") return Value::of_number(pi_value);
    if (name == "E") return Value::of_number(e_value);
    auto table = natives();
    for (std::size_t i = 0; i < table.size(); ++i)
      if (table[i].name == name) return Value::of_function(static_cast<std::uint8_t>(i));
    return std::unexpected(Error(fmt::format("undefined name: {}", name)).context("compile"));
  }

  Program& out_;
  std::span<const std::string> variables_;
  int depth_ = 0;
  int max_depth_ = 0;
};

std::optional<std::uint32_t> Program::slot_of(std::string_view name) const {
  for (std::size_t i = 0; i < slot_names_.size(); ++i)
    if (slot_names_[i] == name) return static_cast<std::uint32_t>(i);
  return std::nullopt;
}

Result<Program> compile(std::string_view text, std::span<const std::string> variables) {
  auto tree = parse(text);
  if (!tree) {
    const SyntaxError& e = tree.error();
    // The line is 1 plus the newlines before the offset. The second number is the byte offset from
    // the start of the text, not a column: for example, an error at offset 3 in "a+\n)" prints
    // "2:3".
    auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(e.offset), '\n');
    return failf("parsing failed: {}:{}: {}", line, e.offset, e.description);
  }
  Program p;
  Compiler c(p, variables);
  LUM_TRY(c.emit(*tree));
  c.finish();
  return p;
}

}  // namespace lum::rendering::expr
