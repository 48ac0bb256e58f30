/*
 * Implements the built-in functions of the expression language and the table that lists them. Each
 * native reads as many floats from its argument array as its table arity says and returns a
 * number. natives() exposes the table, and a Function value stores an index into it, which
 * to_string uses to print the function's name. compare_numbers is shared by the cmp native and the
 * ordering operators.
 */
#include "src/rendering/expr/natives.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace lum::rendering::expr {
namespace {

// Float to i32 the saturating way: truncate, clamp to the range, NaN to 0.
float to_int_exponent(float m) {
  // NaN maps to 0, and values at or beyond either 32-bit bound clamp to that bound; otherwise the
  // value truncates toward zero, e.g. 2.9 to 2 and -2.9 to -2.
  if (std::isnan(m)) return 0.0f;
  if (m <= -2147483648.0f) return -2147483648.0f;
  if (m >= 2147483647.0f) return static_cast<float>(std::numeric_limits<std::int32_t>::max());
  return static_cast<float>(static_cast<std::int32_t>(m));
}

float n_cmp(const float* a) { return compare_numbers(a[0], a[1]); }
float n_mod(const float* a) { return std::fmod(a[0], a[1]); }
float n_min(const float* a) { return std::fmin(a[0], a[1]); }
float n_max(const float* a) { return std::fmax(a[0], a[1]); }
// The exponent is truncated first: powi(2, 2.9) is pow(2, 2) = 4, while pow(2, 2.9) keeps the
// fraction.
float n_powi(const float* a) { return std::pow(a[0], to_int_exponent(a[1])); }
float n_pow(const float* a) { return std::pow(a[0], a[1]); }
float n_sqrt(const float* a) { return std::sqrt(a[0]); }
float n_clamp(const float* a) {
  float x = a[0], lo = a[1], hi = a[2];
  if (x < lo) return lo;
  if (x > hi) return hi;
  return x;
}
// The third argument weights the second: mix(10, 20, 0.25) = 20*0.25 + 10*0.75 = 12.5.
float n_mix(const float* a) { return a[1] * a[2] + a[0] * (1.0f - a[2]); }
// Yields 1 only when the first argument is strictly below the second, so step(1, 1) is 0.
float n_step(const float* a) { return a[0] < a[1] ? 1.0f : 0.0f; }
float n_smoothstep(const float* a) {
  // The arguments are edge0, edge1 and x: smoothstep(0, 2, 1) gives t = 0.5, which stays inside
  // [0, 1], then 0.25 * (3 - 1) = 0.5.
  float t = (a[2] - a[0]) / (a[1] - a[0]);
  if (t < 0.0f)
    t = 0.0f;
  else if (t > 1.0f)
    t = 1.0f;
  return t * t * (3.0f - 2.0f * t);
}
float n_sin(const float* a) { return std::sin(a[0]); }
float n_cos(const float* a) { return std::cos(a[0]); }
float n_tan(const float* a) { return std::tan(a[0]); }
float n_exp(const float* a) { return std::exp(a[0]); }
float n_ln(const float* a) { return std::log(a[0]); }
float n_abs(const float* a) { return std::fabs(a[0]); }
float n_signum(const float* a) {
  // NaN passes through unchanged; copysign gives signed zeros a sign too, so signum(0) is 1 and
  // signum(-0) is -1.
  if (std::isnan(a[0])) return a[0];
  return std::copysign(1.0f, a[0]);
}
float n_floor(const float* a) { return std::floor(a[0]); }
float n_ceil(const float* a) { return std::ceil(a[0]); }
// Truncation keeps the sign: fract(-1.25) is -1.25 - (-1) = -0.25, not 0.75.
float n_fract(const float* a) { return a[0] - std::trunc(a[0]); }
// True when the third argument lies between the first two, bounds included; the result is the
// number 1 or 0, not a boolean.
float n_in_range(const float* a) { return (a[0] <= a[2] && a[2] <= a[1]) ? 1.0f : 0.0f; }

// The order must match native_if (0) and native_cmp (1). The if entry has no function pointer, so
// fn must never be called for it.
constexpr std::array<NativeInfo, 23> table{{
    {"if", 3, nullptr},
    {"cmp", 2, n_cmp},
    {"mod", 2, n_mod},
    {"min", 2, n_min},
    {"max", 2, n_max},
    {"powi", 2, n_powi},
    {"pow", 2, n_pow},
    {"sqrt", 1, n_sqrt},
    {"clamp", 3, n_clamp},
    {"mix", 3, n_mix},
    {"step", 2, n_step},
    {"smoothstep", 3, n_smoothstep},
    {"sin", 1, n_sin},
    {"cos", 1, n_cos},
    {"tan", 1, n_tan},
    {"exp", 1, n_exp},
    {"ln", 1, n_ln},
    {"abs", 1, n_abs},
    {"signum", 1, n_signum},
    {"floor", 1, n_floor},
    {"ceil", 1, n_ceil},
    {"fract", 1, n_fract},
    {"in_range", 3, n_in_range},
}};

}  // namespace

float compare_numbers(float a, float b) {
  // Every comparison with NaN is false, so NaN falls through to 0.
  if (a < b) return -1.0f;
  if (a > b) return 1.0f;
  return 0.0f;
}

std::span<const NativeInfo> natives() { return table; }

}  // namespace lum::rendering::expr
