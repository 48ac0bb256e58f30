/*
 * Tests the error messages from compiling and running the expression language. It covers parse
 * faults with positions, a limit on nesting depth, undefined names caught at compile time, and
 * arity and type faults caught only at run time. Each case compares the whole error chain joined
 * into one string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/rendering/expr/program.hpp"

namespace lum::rendering::expr {
namespace {

// Shared shape of the cases in this file: source text and expected joined error.
struct Case {
  std::string text;
  std::string want;  // the whole error chain, joined
};

TEST(ExprErrors, ParseFaultsCarryLineAndOffset) {
  const Case cases[] = {
      {"", "parsing failed: 1:0: unexpected end of input"},
      {"1 +", "parsing failed: 1:3: unexpected end of input"},
      {"1 +\n* 2", "parsing failed: 2:4: unexpected '*'"},
      {"1;\n2;\n\n)", "parsing failed: 4:7: unexpected ')'"},
      {"(1 + 2", "parsing failed: 1:6: expected ')' to close '(' at 0"},
      {"sin(1", "parsing failed: 1:5: expected ')' to close the call of sin"},
      {"sin(1,)", "parsing failed: 1:6: unexpected ')'"},
      {"2 3", "parsing failed: 1:2: unexpected number '3'"},
      {"2x", "parsing failed: 1:1: unexpected name 'x'"},
      {"1;", "parsing failed: 1:2: unexpected end of input"},
      {"a = 1", "parsing failed: 1:2: unexpected character '='"},
      {"1 & 2", "parsing failed: 1:2: unexpected character '&'"},
      {"1 # 2", "parsing failed: 1:2: unexpected character '#'"},
      {"()", "parsing failed: 1:1: unexpected ')'"},
      // Non-ASCII anywhere fails at the very start.
      {"Peak + \xcf\x80", "parsing failed: 1:0: Non-ASCII inputs are not supported"},
      {"1 +\n2 \xc3\xa9", "parsing failed: 1:0: Non-ASCII inputs are not supported"},
  };
  for (const auto& c : cases) {
    auto p = compile(c.text, {});
    ASSERT_FALSE(p) << c.text;
    EXPECT_EQ(p.error().joined(), c.want) << c.text;
  }
}

// Texts 5000 levels deep: parentheses, prefix minus signs, a chain of 5000 additions and nested
// sin calls. Each must fail with "expression nested too deeply" instead of overflowing the stack.
TEST(ExprErrors, DeepNestingIsRefusedNotCrashed) {
  const std::string texts[] = {
      std::string(5000, '(') + "1" + std::string(5000, ')'),
      std::string(5000, '-') + "1",
      [] {
        std::string s = "1";
        for (int i = 0; i < 5000; ++i) s += "+1";
        return s;
      }(),
      [] {
        std::string s;
        for (int i = 0; i < 5000; ++i) s += "sin(";
        return s + "1" + std::string(5000, ')');
      }(),
  };
  for (const auto& t : texts) {
    auto p = compile(t, {});
    ASSERT_FALSE(p);
    EXPECT_NE(p.error().joined().find("expression nested too deeply"), std::string::npos) << p.error().joined();
  }
  // Ordinary depths are fine.
  std::string ok = std::string(50, '(') + "1" + std::string(50, ')');
  for (int i = 0; i < 50; ++i) ok += " + 1";
  EXPECT_TRUE(compile(ok, {}));
}

TEST(ExprErrors, UndefinedNamesFailCompilation) {
  // Only these two names are variables; every other name must be a built-in or fail.
  const std::vector<std::string> vars = {"Peak", "Ch1Cc2"};
  const Case cases[] = {
      {"peak", "compile: undefined name: peak"},  // names are case-sensitive
      {"Ch01Cc2", "compile: undefined name: Ch01Cc2"},
      {"foo(1)", "compile: undefined name: foo"},
      {"pi", "compile: undefined name: pi"},
      {"true", "compile: undefined name: true"},
  };
  for (const auto& c : cases) {
    auto p = compile(c.text, vars);
    ASSERT_FALSE(p) << c.text;
    EXPECT_EQ(p.error().joined(), c.want) << c.text;
    // The top of the chain is just "compile"; joined() adds the cause with the name.
    EXPECT_EQ(p.error().text(), "compile") << c.text;
  }
  EXPECT_TRUE(compile("Peak + Ch1Cc2", vars));
}

// Each text compiles, and the fault shows up only when the program runs.
TEST(ExprErrors, EvaluationFaults) {
  const Case cases[] = {
      {"sin(1, 2)", "sin takes 1 argument, got 2"},
      {"powi(2)", "powi takes 2 arguments, got 1"},
      {"if(1 < 2, 3)", "if takes 3 arguments, got 2"},
      {"sin(1 < 2)", "sin expects numbers, got: true"},
      {"max(1, (1, 2))", "max expects numbers, got: (1, 2)"},
      {"if(1, 2, 3)", "if expects a boolean condition, got: 1"},
      {"1 + (1 < 2)", "operator + expects numbers, got: true"},
      {"(1 < 2) < 3", "operator < expects numbers, got: true"},
      {"-(1 < 2)", "operator - expects a number, got: true"},
      {"!1", "operator ! expects a boolean, got: 1"},
      {"1 && 1 < 2", "operator && expects booleans, got: 1"},
      {"1 < 2 || 3", "operator || expects booleans, got: 3"},
      {"PI(1)", "cannot call PI: it is 3.1415927"},
      {"sin(1 < 2); 4", "sin expects numbers, got: true"},  // earlier statements still run
  };
  for (const auto& c : cases) {
    auto p = compile(c.text, {});
    // Compilation must succeed, which shows these faults are not caught by the compiler.
    ASSERT_TRUE(p) << c.text << ": " << p.error().joined();
    auto v = p->run();
    ASSERT_FALSE(v) << c.text;
    EXPECT_EQ(v.error().joined(), c.want) << c.text;
  }
}

}  // namespace
}  // namespace lum::rendering::expr
