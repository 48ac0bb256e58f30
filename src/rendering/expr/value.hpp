#pragma once
// Values of the parameter expression language.
#include <cstdint>
#include <string>
#include <vector>

namespace lum::rendering::expr {

struct Value {
  enum class Kind : std::uint8_t { Number, Boolean, Function, Tuple };

  Kind kind = Kind::Number;
  float number = 0.0f;
  bool boolean = false;
  std::uint8_t native = 0;  // index into natives() for a function
  std::vector<Value> items{};  // a tuple's elements

  static Value of_number(float v) { return Value{.kind = Kind::Number, .number = v}; }
  static Value of_boolean(bool v) { return Value{.kind = Kind::Boolean, .boolean = v}; }
  static Value of_function(std::uint8_t native) { return Value{.kind = Kind::Function, .native = native}; }
  static Value of_tuple(std::vector<Value> items) {
    return Value{.kind = Kind::Tuple, .items = std::move(items)};
  }

  bool is_number() const { return kind == Kind::Number; }
  bool is_boolean() const { return kind == Kind::Boolean; }
};

// Structural equality; numbers compare as floats, so NaN is unequal to itself.
bool values_equal(const Value& a, const Value& b);

// "0.5", "NaN", "true", "(1, 2)", "<function sin>".
std::string to_string(const Value& v);

}  // namespace lum::rendering::expr
