// Strict base64 of SPIR-V passes.
#include <gtest/gtest.h>

#include "src/vfx/base64.hpp"
#include "src/vfx/pass_program.hpp"

namespace lum::vfx {
namespace {

// Copies the decoded bytes into a string so they can be compared with text literals.
std::string as_text(const std::vector<std::byte>& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// Padding is optional: "Zg" and "Zg==" both give "f". The alphabet uses + and /.
TEST(Base64, Decodes) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},        {"Zg==", "f"},       {"Zm8=", "fo"},     {"Zm9v", "foo"},
      {"Zg", "f"},     {"Zm8", "fo"},       {"Zm9vYmFy", "foobar"}, {"+/+/", "\xfb\xff\xbf"},
  };
  for (const auto& [in, out] : cases) {
    const auto r = decode_base64(in);
    ASSERT_TRUE(r) << in << ": " << r.error().joined();
    EXPECT_EQ(as_text(*r), out) << in;
  }
}

// Offsets count bytes from the start of the input. A printable bad byte is shown quoted along with
// its hex value, and others only in hex.
TEST(Base64, Errors) {
  const std::pair<std::string_view, std::string_view> errors[] = {
      {"Zm 9v", "invalid byte 0x20 at offset 2"},
      {"Zm9v\n", "invalid byte 0x0a at offset 4"},
      {"Zm9v-_", "invalid byte `-` (0x2d) at offset 4"},
      {"Zm=9v", "invalid byte `=` (0x3d) at offset 2"},
      // A bad byte is named before any fault of the padding after it.
      {"Zm9v\nZm8=", "invalid byte 0x0a at offset 4"},
      {"Zm9v Zg==", "invalid byte 0x20 at offset 4"},
      {"Zm9vY", "invalid length: the last symbol would leave a 6-bit remainder"},
      {"Zh==", "invalid last symbol `h` (0x68) at offset 1"},
      {"Zm9=", "invalid last symbol `9` (0x39) at offset 2"},
      {"Zg=", "invalid padding at offset 2"},
      {"Zg===", "invalid padding at offset 2"},
      {"Zm9v=", "invalid padding at offset 4"},
      {"====", "invalid padding at offset 0"},
  };
  for (const auto& [in, text] : errors) {
    const auto r = decode_base64(in);
    ASSERT_FALSE(r) << in;
    EXPECT_EQ(r.error().text(), text) << in;
  }
}

// The prefix match is case-sensitive and allows no leading space or other separator. An empty
// payload after the prefix still counts.
TEST(Base64, OnlyTheExactPrefixMakesASpirvPass) {
  EXPECT_TRUE(is_spirv_code("base64:"));
  EXPECT_TRUE(is_spirv_code("base64:AwIjBw=="));
  EXPECT_FALSE(is_spirv_code("base64"));
  EXPECT_FALSE(is_spirv_code("base64 AwIjBw=="));
  EXPECT_FALSE(is_spirv_code("Base64:AwIjBw=="));
  EXPECT_FALSE(is_spirv_code(" base64:AwIjBw=="));
}

}  // namespace
}  // namespace lum::vfx
