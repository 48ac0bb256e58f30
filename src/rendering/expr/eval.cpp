/*
 * Executes a compiled Program on the value stack that compile sized, using sp as the index of the
 * next free entry. Each instruction reads its operands from the top of the stack and writes its
 * result over the lowest operand, then lowers sp. Kinds are checked at run time, so a number where
 * a boolean is needed fails with a message naming the operator. Calls look up natives by the index
 * stored in a slot, and their arity is checked here rather than at compile time. The single value
 * left on the stack at the end is the result.
 */
#include <array>
#include <cmath>

#include "src/rendering/expr/natives.hpp"
#include "src/rendering/expr/program.hpp"

namespace lum::rendering::expr {
namespace {

// Neg and Sub share "-", so error messages show the operator as it was written.
std::string_view op_spelling(Op op) {
  switch (op) {
    case Op::Neg: case Op::Sub: return "-";
    case Op::Not: return "!";
    case Op::Add: return "+";
    case Op::Mul: return "*";
    case Op::Div: return "/";
    case Op::Pow: return "^";
    case Op::Eq: return "==";
    case Op::Ne: return "!=";
    case Op::Lt: return "<";
    case Op::Gt: return ">";
    case Op::Le: return "<=";
    case Op::Ge: return ">=";
    case Op::And: return "&&";
    case Op::Or: return "||";
    default: return "?";
  }
}

std::unexpected<Error> operand_error(Op op, std::string_view wanted, const Value& got) {
  return failf("operator {} expects {}, got: {}", op_spelling(op), wanted, to_string(got));
}

const Value* first_non_number(const Value& a, const Value& b) {
  // The left operand is checked first, so with two bad operands the error names the left one.
  if (!a.is_number()) return &a;
  if (!b.is_number()) return &b;
  return nullptr;
}

}  // namespace

Result<Value> Program::run() {
  // The stack is reused on each run and indexed without bounds checks. This depends on compile
  // having sized it to the peak depth.
  std::size_t sp = 0;
  for (const Instr& in : code_) {
    switch (in.op) {
      case Op::Push:
        stack_[sp++] = Value::of_number(in.number);
        break;
      case Op::Load:
        // Copies the slot's value, so a tuple in a slot is copied as well.
        stack_[sp++] = slots_[in.arg];
        break;
      case Op::Pop:
        --sp;
        break;
      case Op::Neg: {
        Value& a = stack_[sp - 1];
        if (!a.is_number()) return operand_error(in.op, "a number", a);
        a.number = -a.number;
        break;
      }
      case Op::Not: {
        Value& a = stack_[sp - 1];
        if (!a.is_boolean()) return operand_error(in.op, "a boolean", a);
        a.boolean = !a.boolean;
        break;
      }
      case Op::Add:
      case Op::Sub:
      case Op::Mul:
      case Op::Div:
      case Op::Pow:
      case Op::Lt:
      case Op::Gt:
      case Op::Le:
      case Op::Ge: {
        // a is the left operand and is overwritten with the result. x and y are read before sp
        // drops. For example, "2 ^ 3" leaves 8 where 2 was.
        Value& a = stack_[sp - 2];
        const Value& b = stack_[sp - 1];
        if (const Value* bad = first_non_number(a, b)) return operand_error(in.op, "numbers", *bad);
        float x = a.number, y = b.number;
        --sp;
        switch (in.op) {
          case Op::Add: a.number = x + y; break;
          case Op::Sub: a.number = x - y; break;
          case Op::Mul: a.number = x * y; break;
          // Plain float division: dividing by 0 gives an infinity or NaN rather than an error.
          case Op::Div: a.number = x / y; break;
          case Op::Pow: a.number = std::pow(x, y); break;
          // Ordering goes through the environment's comparison: NaN compares equal.
          case Op::Lt: a = Value::of_boolean(compare_numbers(x, y) < 0.0f); break;
          case Op::Gt: a = Value::of_boolean(compare_numbers(x, y) > 0.0f); break;
          case Op::Le: a = Value::of_boolean(compare_numbers(x, y) <= 0.0f); break;
          case Op::Ge: a = Value::of_boolean(compare_numbers(x, y) >= 0.0f); break;
          default: break;
        }
        break;
      }
      case Op::Eq:
      case Op::Ne: {
        // values_equal accepts any two values, so == and != raise no type errors.
        bool eq = values_equal(stack_[sp - 2], stack_[sp - 1]);
        --sp;
        stack_[sp - 1] = Value::of_boolean(in.op == Op::Eq ? eq : !eq);
        break;
      }
      case Op::And:
      case Op::Or: {
        // Both sides are evaluated and checked, so a type fault shows whatever the data.
        Value& a = stack_[sp - 2];
        const Value& b = stack_[sp - 1];
        if (!a.is_boolean()) return operand_error(in.op, "booleans", a);
        if (!b.is_boolean()) return operand_error(in.op, "booleans", b);
        a.boolean = in.op == Op::And ? (a.boolean && b.boolean) : (a.boolean || b.boolean);
        --sp;
        break;
      }
      case Op::Call: {
        // The callee and its name come from the slot chosen at compile time, not from the stack.
        const Value& callee = slots_[in.arg];
        const std::string& name = slot_names_[in.arg];
        if (callee.kind != Value::Kind::Function)
          return failf("cannot call {}: it is {}", name, to_string(callee));
        const NativeInfo& native = natives()[callee.native];
        // For example, a one-argument native called with two arguments fails with "... takes 1
        // argument, got 2".
        if (in.count != native.arity)
          return failf("{} takes {} argument{}, got {}", name, native.arity, native.arity == 1 ? "" : "s", in.count);
        Value* args = stack_.data() + (sp - in.count);
        // Both branches were already evaluated, since they were emitted before the call. Reading
        // args[2] relies on the arity check above, and the picked value may be of any kind,
        // including a tuple.
        if (callee.native == native_if) {
          if (!args[0].is_boolean()) return failf("if expects a boolean condition, got: {}", to_string(args[0]));
          Value picked = std::move(args[0].boolean ? args[1] : args[2]);
          sp -= in.count;
          stack_[sp++] = std::move(picked);
          break;
        }
        // There is room for three numbers, so a native's arity must not exceed three.
        std::array<float, 3> nums{};
        for (std::uint32_t i = 0; i < in.count; ++i) {
          if (!args[i].is_number()) return failf("{} expects numbers, got: {}", name, to_string(args[i]));
          nums[i] = args[i].number;
        }
        sp -= in.count;
        stack_[sp++] = Value::of_number(native.fn(nums.data()));
        break;
      }
      case Op::Tuple: {
        std::vector<Value> items;
        items.reserve(in.count);
        // The lowest stack entry is the first item, so "(1, 2, 3)" gives the items [1, 2, 3].
        for (std::size_t i = sp - in.count; i < sp; ++i) items.push_back(std::move(stack_[i]));
        sp -= in.count;
        stack_[sp++] = Value::of_tuple(std::move(items));
        break;
      }
    }
  }
  // The result is moved out of the stack entry rather than copied.
  return std::move(stack_[sp - 1]);
}

}  // namespace lum::rendering::expr
