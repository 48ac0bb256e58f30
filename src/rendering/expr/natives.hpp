#pragma once
// The native functions and constants every parameter expression sees.
#include <cstdint>
#include <span>
#include <string_view>

namespace lum::rendering::expr {

// Single-precision values nearest to pi and e.
inline constexpr float pi_value = 3.14159274f;
inline constexpr float e_value = 2.71828175f;

struct NativeInfo {
  std::string_view name;
  std::uint8_t arity;
  // Numbers in, number out; null for `if`, which takes a boolean and any values.
  float (*fn)(const float* args);
};

// In the order the environment adds them; `if` is index 0.
std::span<const NativeInfo> natives();
inline constexpr std::uint8_t native_if = 0;
inline constexpr std::uint8_t native_cmp = 1;

// -1, 1 or 0 (also for NaN); the ordering operators go through it.
float compare_numbers(float a, float b);

}  // namespace lum::rendering::expr
