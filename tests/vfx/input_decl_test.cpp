// "//! INPUT" declarations: which line declares, how items number their inputs, errors.
#include <gtest/gtest.h>

#include "src/vfx/input_decl.hpp"

namespace lum::vfx {
namespace {

using Table = std::array<std::optional<uint8_t>, 4>;
// Spells the unset slots of the expected tables.
constexpr std::nullopt_t none = std::nullopt;

// Tables are indexed by input and hold the iChannel that input feeds. A bare N puts the next input
// on iChannel N, and N:M puts input M on iChannel N. The fifth row traces as input 1 to channel 3,
// then input 2 to channel 2, then input 0 to channel 0, giving {0, 3, 2, none}.
TEST(InputLines, Table) {
  struct Case {
    const char* code;
    Table table;
  };
  const Case cases[] = {
      {"void mainImage() {}", {none, none, none, none}},
      {"//! INPUT 2, 3", {2, 3, none, none}},
      {"//! INPUT 1:2", {none, none, 1, none}},
      {"  \t//! INPUT  0 ,  +1 \r\nfoo", {0, 1, none, none}},
      // Without a colon an item takes the next input after the item before it.
      {"//! INPUT 3:1, 2, 0:0", {0, 3, 2, none}},
      // Every line starts again at input 0.
      {"//! INPUT 1\n//! INPUT 0:1", {1, 0, none, none}},
      {"//! INPUT\n//! INPUT   \n//! INPUTS 1\n// ! INPUT 1\nx //! INPUT 1", {none, none, none, none}},
      {"\xe2\x80\x83//! INPUT 3\xe2\x80\x83", {3, none, none, none}},  // Unicode spaces trimmed
  };
  for (const Case& c : cases) {
    const auto r = parse_input_lines(c.code);
    ASSERT_TRUE(r) << c.code << ": " << r.error().joined();
    EXPECT_EQ(*r, c.table) << c.code;
  }
}

// Each error is its cause under a "//! INPUT" context. Duplicates are found across items and
// across lines: in "1, 2:0" the bare 1 has already taken input 0. A fifth item runs past input 3,
// and 256 does not fit the uint8_t the table holds.
TEST(InputLines, Errors) {
  struct Case {
    const char* code;
    const char* cause;
  };
  const Case cases[] = {
      {"//! INPUT 0\n//! INPUT 0", "input 0 assigned to multiple iChannels"},
      {"//! INPUT 1, 2:0", "input 0 assigned to multiple iChannels"},
      {"//! INPUT 7", "iChannel 7 for input 0 out of range"},
      {"//! INPUT 0:9", "input 9 for iChannel 0 out of range (0..3)"},
      {"//! INPUT 0, 1, 2, 3, 0", "input 4 for iChannel 0 out of range (0..3)"},
      {"//! INPUT x", "invalid digit found in string"},
      {"//! INPUT 1,", "cannot parse integer from empty string"},
      {"//! INPUT -1", "invalid digit found in string"},
      {"//! INPUT 256", "number too large to fit in target type"},
      {"//! INPUT 0:", "cannot parse integer from empty string"},
  };
  for (const Case& c : cases) {
    const auto r = parse_input_lines(c.code);
    ASSERT_FALSE(r) << c.code;
    EXPECT_EQ(r.error().chain(), (std::vector<std::string>{"//! INPUT", c.cause})) << c.code;
  }
}

// The declared iChannel is matched against each input's fourth field. The flag comes from the
// first input found there: channel 2 holds the cube map b before the texture c, so input 0 gets
// true, while channel 1 holds only the texture a.
TEST(InputDeclarations, TakeTheKindOfTheFirstInputOnTheChannel) {
  using vitrine::Input;
  using vitrine::InputType;
  const std::vector<Input> inputs = {{"a", "", InputType::Texture, 1, {}},
                                     {"b", "", InputType::Cubemap, 2, {}},
                                     {"c", "", InputType::Texture, 2, {}}};
  const auto decls = input_declarations("//! INPUT 2, 1", inputs);
  ASSERT_TRUE(decls) << decls.error().joined();
  EXPECT_EQ((*decls)[0], (InputDeclaration{2, true}));
  EXPECT_EQ((*decls)[1], (InputDeclaration{1, false}));
  // Input 2 is not declared, so its slot is empty.
  EXPECT_FALSE((*decls)[2]);

  // No input sits on channel 3, so the whole declaration fails.
  const auto unfed = input_declarations("//! INPUT 3", inputs);
  ASSERT_FALSE(unfed);
  EXPECT_EQ(unfed.error().joined(), "invalid pass input declaration. maybe no source assigned to iChannel?");
}

}  // namespace
}  // namespace lum::vfx
