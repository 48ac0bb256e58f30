/*
 * Implements structural equality and text rendering for Value, both of which recurse into tuple
 * elements.
 */
#include "src/rendering/expr/value.hpp"

#include <cmath>

#include <fmt/format.h>

#include "src/rendering/expr/natives.hpp"

namespace lum::rendering::expr {

bool values_equal(const Value& a, const Value& b) {
  // Kinds are never converted, so the number 1 and true compare unequal.
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Value::Kind::Number:
      return a.number == b.number;
    case Value::Kind::Boolean:
      return a.boolean == b.boolean;
    case Value::Kind::Function:
      // Two functions are equal when they refer to the same native index.
      return a.native == b.native;
    case Value::Kind::Tuple:
      // Tuples must match in length and then element by element, nested tuples included.
      if (a.items.size() != b.items.size()) return false;
      for (std::size_t i = 0; i < a.items.size(); ++i)
        if (!values_equal(a.items[i], b.items[i])) return false;
      return true;
  }
  return false;
}

std::string to_string(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Number:
      // NaN's sign bit depends on how it was made; print it one way.
      if (std::isnan(v.number)) return "NaN";
      return fmt::format("{}", v.number);
    case Value::Kind::Boolean:
      return v.boolean ? "true" : "false";
    case Value::Kind::Function:
      // The index must lie within natives(), since it is used here without a check.
      return fmt::format("<function {}>", natives()[v.native].name);
    case Value::Kind::Tuple: {
      std::string out = "(";
      for (std::size_t i = 0; i < v.items.size(); ++i) {
        if (i) out += ", ";
        // A nested tuple prints inside its own parentheses.
        out += to_string(v.items[i]);
      }
      return out + ")";
    }
  }
  return {};
}

}  // namespace lum::rendering::expr
