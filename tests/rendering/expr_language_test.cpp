/*
 * Tests the value semantics of the expression language by compiling text with no variables,
 * running it and checking the result. It covers precedence and associativity, number parsing,
 * built-in functions at edge inputs, the constants, comparisons and logic, printing of non-number
 * values, and variable slots. Numbers are compared bit for bit through same_float.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "src/rendering/expr/program.hpp"

namespace lum::rendering::expr {
namespace {

// Compile and run errors become non-fatal failures naming the text; a default-built Value is
// returned in place of a result.
Value run_text(const std::string& text) {
  auto p = compile(text, {});
  if (!p) {
    ADD_FAILURE() << text << ": " << p.error().joined();
    return {};
  }
  auto v = p->run();
  if (!v) {
    ADD_FAILURE() << text << ": " << v.error().joined();
    return {};
  }
  return *v;
}

// Bit-exact, so -0.0 and +0.0 differ and NaN matches NaN.
bool same_float(float a, float b) {
  // NaN is checked on its own because NaN bit patterns may differ; otherwise the bits must match
  // exactly.
  return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

const float nan = std::nanf("");
const float inf = INFINITY;

struct NumberCase {
  const char* text;
  float want;
};

TEST(ExprLanguage, OperatorsGroupAndBindAsSpecified) {
  // Worked cases: in "1 + 2 * 3 ^ 2", 3^2 is 9, times 2 is 18, plus 1 is 19. "2 ^ -1 ^ 2" groups
  // as (2^-1)^2 = 0.25. "1e39" overflows a float to inf, and "1e-50" underflows to 0.
  const NumberCase cases[] = {
      {"1 + 2 * 3 ^ 2", 19.0f},
      {"2 ^ 3 ^ 2", 64.0f},  // ^ is left-associative
      {"10 - 4 - 3", 3.0f},
      {"16 / 4 / 2", 2.0f},
      {"(1 + 2) * 3", 9.0f},
      {"-2 ^ 2", -4.0f},  // the prefix takes the whole power
      {"-2 * 3", -6.0f},
      {"2 ^ -1", 0.5f},  // a prefixed exponent
      {"2 ^ -1 ^ 2", 0.25f},
      {"--3", 3.0f},
      {"2 * -3", -6.0f},
      {"1; 2; 3", 3.0f},  // a block yields its last expression
      {" \t1\n+\r\n2 ", 3.0f},
      // Arithmetic stays in 32-bit floats: 2^24 + 1 rounds back to 2^24.
      {"16777216 + 1 - 16777216", 0.0f},
      {"1 / 0", inf},
      {"0 / 0", nan},
      {"1.5e1", 15.0f},
      {".5", 0.5f},
      {"1.", 1.0f},
      {"2.5E-1", 0.25f},
      {"1e39", inf},
      {"1e-50", 0.0f},
      {"0.1", 0.1f},
  };
  for (const auto& c : cases) {
    Value v = run_text(c.text);
    ASSERT_TRUE(v.is_number()) << c.text;
    EXPECT_TRUE(same_float(v.number, c.want)) << c.text << " gave " << v.number << ", want " << c.want;
  }
}

TEST(ExprLanguage, NativesAtTheirEdges) {
  // cmp with a NaN operand gives 0, and min and max return the non-NaN operand. powi truncates its
  // exponent toward zero, so 2.9 becomes 2 and -1.5 becomes -1, while mod takes the dividend's
  // sign: -5 mod 3 is -2. step gives 1 only when its second argument exceeds the first.
  const NumberCase cases[] = {
      {"if(1 < 2, 10, 20)", 10.0f},
      {"if(2 < 1, 10, 20)", 20.0f},
      {"cmp(1, 2)", -1.0f},
      {"cmp(2, 1)", 1.0f},
      {"cmp(1, 1)", 0.0f},
      {"cmp(0/0, 1)", 0.0f},
      {"mod(-5, 3)", -2.0f},
      {"mod(5, -3)", 2.0f},
      {"min(2, 3)", 2.0f},
      {"min(0/0, 1)", 1.0f},
      {"max(2, 3)", 3.0f},
      {"max(1, 0/0)", 1.0f},
      {"powi(2, 2.9)", 4.0f},
      {"powi(2, -1.5)", 0.5f},
      {"powi(2, 0/0)", 1.0f},   // NaN exponent becomes 0
      {"powi(2, 1e10)", inf},   // saturates at the i32 maximum
      {"powi(2, -1e10)", 0.0f},
      {"powi(-2, 3)", -8.0f},
      {"pow(2, 0.5)", std::sqrt(2.0f)},
      {"pow(2, -1.5)", std::pow(2.0f, -1.5f)},
      {"sqrt(4)", 2.0f},
      {"sqrt(-1)", nan},
      {"clamp(5, 10, 0)", 10.0f},  // below lo is tested first
      {"clamp(15, 10, 0)", 0.0f},
      {"clamp(0.5, 0, 1)", 0.5f},
      {"clamp(0/0, 0, 1)", nan},
      {"mix(2, 4, 0.25)", 2.5f},
      {"mix(2, 4, 1)", 4.0f},
      {"step(1, 1)", 0.0f},
      {"step(0, 1)", 1.0f},
      {"step(0/0, 1)", 0.0f},
      {"smoothstep(0, 0, 1)", 1.0f},   // t is +inf
      {"smoothstep(0, 0, -1)", 0.0f},  // t is -inf
      {"smoothstep(0, 0, 0)", nan},    // t is NaN
      {"smoothstep(0, 1, 0.5)", 0.5f},
      {"smoothstep(0, 2, 0.5)", 0.15625f},
      {"sin(0)", 0.0f},
      {"sin(PI / 2)", 1.0f},
      {"cos(0)", 1.0f},
      {"tan(0)", 0.0f},
      {"exp(0)", 1.0f},
      {"exp(1)", std::exp(1.0f)},
      {"ln(1)", 0.0f},
      {"ln(0)", -inf},
      {"ln(-1)", nan},
      {"abs(-3)", 3.0f},
      {"abs(-0)", 0.0f},  // the sign bit is cleared
      {"signum(0)", 1.0f},
      {"signum(-0)", -1.0f},
      {"signum(-7)", -1.0f},
      {"signum(0/0)", nan},
      {"floor(-1.5)", -2.0f},
      {"ceil(-1.5)", -1.0f},
      {"fract(-1.25)", -0.25f},
      {"fract(2.75)", 0.75f},
      {"in_range(0, 1, 1)", 1.0f},
      {"in_range(0, 1, 0)", 1.0f},
      {"in_range(0, 1, 1.5)", 0.0f},
      {"in_range(0, 1, 0/0)", 0.0f},
  };
  // smoothstep(0, 2, 0.5) has t = 0.25, and 3t² - 2t³ = 0.1875 - 0.03125 = 0.15625. signum reads
  // the sign bit, so -0 gives -1. fract keeps the sign of its input, and in_range includes both
  // ends.
  for (const auto& c : cases) {
    Value v = run_text(c.text);
    ASSERT_TRUE(v.is_number()) << c.text;
    EXPECT_TRUE(same_float(v.number, c.want)) << c.text << " gave " << v.number << ", want " << c.want;
  }
}

// The constants must have these exact single-precision bit patterns and equal these float
// literals.
TEST(ExprLanguage, ConstantsAreTheNearestSingles) {
  EXPECT_EQ(std::bit_cast<std::uint32_t>(run_text("PI").number), 0x40490FDBu);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(run_text("E").number), 0x402DF854u);
  EXPECT_EQ(run_text("PI").number, 3.14159274f);
  EXPECT_EQ(run_text("E").number, 2.71828175f);
}

TEST(ExprLanguage, ComparisonsAndLogic) {
  struct Case {
    const char* text;
    bool want;
  };
  // For example, "1 < 2 || 2 < 1 && 1 > 2" evaluates as (true || false) && false, which is false.
  // Comparing a number with a boolean by == gives false rather than an error.
  const Case cases[] = {
      {"1 < 2", true},
      {"2 <= 2", true},
      {"3 >= 4", false},
      {"1 + 1 == 2", true},  // comparisons bind below +
      {"1 != 1", false},
      // Ordering goes through cmp, where NaN compares as equal.
      {"0/0 < 1", false},
      {"0/0 > 1", false},
      {"0/0 <= 1", true},
      {"0/0 >= 1", true},
      // Equality is plain float equality.
      {"0/0 == 0/0", false},
      {"0/0 != 0/0", true},
      // && and || share one level, grouped to the left: (a || b) && c.
      {"1 < 2 || 2 < 1 && 1 > 2", false},
      {"2 < 1 && 1 > 2 || 1 < 2", true},
      {"!(1 < 2)", false},
      {"!!(1 < 2)", true},
      {"(1, 2) == (1, 2)", true},
      {"(1, 2) == (1, 3)", false},
      {"(1 < 2) == (2 > 1)", true},
      {"1 == (1 < 2)", false},
  };
  for (const auto& c : cases) {
    Value v = run_text(c.text);
    // to_string shows the actual value when the result is not a boolean.
    ASSERT_TRUE(v.is_boolean()) << c.text << " gave " << to_string(v);
    EXPECT_EQ(v.boolean, c.want) << c.text;
  }
}

TEST(ExprLanguage, NonNumberValuesPrint) {
  struct Case {
    const char* text;
    const char* want;
  };
  // Tuples print in parentheses, nested as needed, and functions print as <function name>. NaN
  // prints as "NaN" whatever its sign, and negative infinity as "-inf".
  const Case cases[] = {
      {"1, 2.5", "(1, 2.5)"},
      {"(1, (2 < 3)), 4", "((1, true), 4)"},
      {"sin", "<function sin>"},
      {"if(1 < 2, cos, sin)", "<function cos>"},
      {"1 > 2", "false"},
      {"0/0", "NaN"},
      {"-(0/0)", "NaN"},
      {"-1/0", "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_string(run_text(c.text)), c.want) << c.text;
}

// Only variables the text reads get a slot, so Ch0Cc0 has none here. With Peak at 0 the result is
// 0 * 2 + 1 = 1, and after setting it to 3 the result is 7.
TEST(ExprLanguage, VariablesHaveSlotsOnlyWhenRead) {
  const std::string vars[] = {"Peak", "Ch0Cc0"};
  auto p = compile("Peak * 2 + 1", vars);
  ASSERT_TRUE(p) << p.error().joined();
  EXPECT_FALSE(p->slot_of("Ch0Cc0"));
  auto slot = p->slot_of("Peak");
  ASSERT_TRUE(slot);
  EXPECT_EQ(p->run()->number, 1.0f);  // variables start at 0.0
  p->set_number(*slot, 3.0f);
  EXPECT_EQ(p->run()->number, 7.0f);
  EXPECT_EQ(p->run()->number, 7.0f);  // the slot keeps its value between runs
}

}  // namespace
}  // namespace lum::rendering::expr
