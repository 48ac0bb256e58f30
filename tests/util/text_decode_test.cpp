#include "src/util/text_decode.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "src/util/regular_file.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/unreadable_files.hpp"

namespace lum {
namespace {

TEST(TextDecode, ByteOrderMarks) {
  using namespace std::string_view_literals;
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain", "plain"},
      {"\xEF\xBB\xBF(a)", "(a)"},
      {"\xFF\xFE(\0\xE9\0)\0"sv, "(\xC3\xA9)"},                  // UTF-16 LE
      {"\xFE\xFF\0(\0\xE9\0)"sv, "(\xC3\xA9)"},                  // UTF-16 BE
      {"\xFF\xFE\x3D\xD8\x00\xDE"sv, "\xF0\x9F\x98\x80"},        // surrogate pair
      {"\xFF\xFE\x3D\xD8(\0"sv, "\xEF\xBF\xBD("},                // lone high surrogate
      {"\xFF\xFE(\0)"sv, "(\xEF\xBF\xBD"},                        // odd trailing byte
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},                          // malformed UTF-8
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                    // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},    // encoded surrogate
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(decode_text(in), want);
}

TEST(TextDecode, ValidUtf8) {
  const std::pair<std::string_view, bool> cases[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},  // 2, 3 and 4 bytes
      {"\xF4\x8F\xBF\xBF", true},                          // U+10FFFF
      {"a\xFF", false},
      {"\xC0\xAF", false},                                   // overlong
      {"\xE0\x80\xAF", false},                              // overlong
      {"\xED\xA0\x80", false},                              // encoded surrogate
      {"\xF4\x90\x80\x80", false},                         // past U+10FFFF
      {"\xE2\x82", false},                                   // cut short
      {"\xC3(", false},                                       // no continuation byte
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(is_valid_utf8(in), want) << testing::PrintToString(in);
}

TEST(TextDecode, ReadTextFile) {
  test::TempDir dir;
  test::write_file(dir / "u16.ron", std::string_view("\xFF\xFE(\0)\0", 6));
  EXPECT_EQ(*read_text_file(dir / "u16.ron"), "()");
  EXPECT_EQ(read_text_file(dir / "missing.ron").error().text(), "No such file or directory");
  EXPECT_EQ(read_text_file(dir.path()).error().text(), "Is a directory");
}

// Only regular files, and only up to the bound; a link to one reads as the file. Each
// refusal comes at once (a FIFO does not wait for a writer).
TEST(TextDecode, ReadsOnlyRegularFilesWithinTheBound) {
  test::TempDir dir;
  test::write_file(dir / "plain.ron", "()");
  std::filesystem::create_symlink(dir / "plain.ron", dir / "link.ron");
  EXPECT_EQ(*read_text_file(dir / "link.ron"), "()");
  {
    std::ofstream(dir / "at_bound.ron");
    std::filesystem::resize_file(dir / "at_bound.ron", max_text_file_size);
  }
  EXPECT_EQ(read_regular_file(dir / "at_bound.ron")->size(), max_text_file_size);
  for (const auto kind : test::unreadable_kinds) {
    const auto path = dir / "planted.ron";
    test::plant_unreadable(kind, path);
    const auto want = test::unreadable_error(kind, path);
    EXPECT_EQ(read_regular_file(path).error().joined(), want) << test::name_of(kind);
    EXPECT_EQ(read_text_file(path).error().joined(), want) << test::name_of(kind);
    EXPECT_EQ(open_regular_file(path).has_value(), kind == test::Unreadable::Oversized) << test::name_of(kind);
  }
}

}  // namespace
}  // namespace lum
