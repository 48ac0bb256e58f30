#pragma once
// A compiled expression: stack code over a table of slots, one slot for every
// name the text reads, filled from the environment when compiled.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/rendering/expr/value.hpp"
#include "src/util/error.hpp"

namespace lum::rendering::expr {

enum class Op : std::uint8_t {
  Push,   // number
  Load,   // arg = slot
  Neg,
  Not,
  Add,
  Sub,
  Mul,
  Div,
  Pow,
  Eq,
  Ne,
  Lt,
  Gt,
  Le,
  Ge,
  And,
  Or,
  Call,   // arg = slot of the callee, count = arguments
  Tuple,  // count = elements
  Pop,    // drops a finished statement of a block
};

struct Instr {
  Op op = Op::Push;
  std::uint32_t arg = 0;
  std::uint32_t count = 0;
  float number = 0.0f;
};

class Program {
 public:
  // The slot of a name that the text reads; none for names it does not read.
  std::optional<std::uint32_t> slot_of(std::string_view name) const;
  void set_number(std::uint32_t slot, float value) { slots_[slot] = Value::of_number(value); }
  const Value& slot_value(std::uint32_t slot) const { return slots_[slot]; }
  std::size_t slot_count() const { return slots_.size(); }

  // Evaluates over the slots as they are now. The error text is the engine's
  // description of an evaluation fault (wrong argument count or type, ...).
  Result<Value> run();

 private:
  friend class Compiler;

  std::vector<Instr> code_;
  std::vector<Value> slots_;
  std::vector<std::string> slot_names_;
  std::vector<Value> stack_;  // sized once at compile time, reused by every run
};

// Compiles `text` against the environment: the natives, PI, E and the given
// variables (each a number, 0.0 until set). Parse faults give
// "parsing failed: <line>:<offset>: <description>"; an undefined name gives the
// compiler's error under the context "compile".
Result<Program> compile(std::string_view text, std::span<const std::string> variables);

}  // namespace lum::rendering::expr
