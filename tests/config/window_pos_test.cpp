/*
 * Tests saving and loading the window position. The writer's exact bytes are checked, and extreme
 * values must round-trip. The reader skips unknown fields and falls back to (0, 0) on any broken
 * input. The writer replaces a link instead of writing through it and reports a write failure as a
 * two-part error chain. Calls without a path use data_dir() under the fixture's fresh XDG folder.
 */
#include "src/config/window_pos.hpp"

#include "tests/config/isolated.hpp"

namespace lum {
namespace {

using WindowPosFile = test::Isolated;

TEST_F(WindowPosFile, WritesExactBytesAndReadsThemBack) {
  ASSERT_TRUE(write_window_pos(-8, 120));
  const auto file = data_dir() / "window.ron";
  // The bytes use CRLF line ends, tab indents and an implicit_some header.
  EXPECT_EQ(test::read_file(file), "#![enable(implicit_some)]\r\n(\r\n\tx: -8,\r\n\ty: 120,\r\n)");
  EXPECT_EQ(read_window_pos(), (WindowPos{-8, 120}));

  // INT32_MIN and INT32_MAX round-trip unchanged.
  ASSERT_TRUE(write_window_pos(INT32_MIN, INT32_MAX));
  EXPECT_EQ(read_window_pos(), (WindowPos{INT32_MIN, INT32_MAX}));
}

TEST_F(WindowPosFile, ReadingIsTolerant) {
  // Field order, unknown fields (even nested ones) and a UTF-8 byte order mark are accepted. A
  // missing field, a duplicate field, a non-integer, a value above INT32_MAX or trailing text all
  // give (0, 0).
  const std::pair<std::string_view, WindowPos> cases[] = {
      {"(x: 3, y: 4)", {3, 4}},
      {"WindowPos(y: 4, x: 3,)", {3, 4}},
      {"(x: 3, w: 5, y: 4)", {3, 4}},
      {"(x: 3, extra: (a: [1, 2], b: Some(\"s\")), y: 4)", {3, 4}},
      {"\xEF\xBB\xBF(x: 3, y: 4)", {3, 4}},
      // anything broken places the window at (0, 0)
      {"", {0, 0}},
      {"(x: 3)", {0, 0}},
      {"(x: 3, y: 4", {0, 0}},
      {"(x: 3, y: 2147483648)", {0, 0}},
      {"(x: 3.5, y: 4)", {0, 0}},
      {"(x: 3, x: 4, y: 4)", {0, 0}},
      {"(x: 3, y: 4) trailing", {0, 0}},
  };
  const auto file = dir_ / "window.ron";
  for (const auto& [text, want] : cases) {
    test::write_file(file, text);
    EXPECT_EQ(read_window_pos(file), want) << text;
  }
  EXPECT_EQ(read_window_pos(dir_ / "missing.ron"), (WindowPos{0, 0}));
  // The fixture's fresh XDG folder holds no saved file, so the default path reads as a missing
  // file.
  EXPECT_EQ(read_window_pos(), (WindowPos{0, 0}));  // none written yet
}

TEST_F(WindowPosFile, ALinkAtTheNameIsNotWrittenThrough) {
  test::write_file(dir_ / "precious.txt", "keep me");
  std::filesystem::create_symlink(dir_ / "precious.txt", dir_ / "window.ron");
  // The write replaces the link itself, so its target keeps its text and the name now holds the
  // position.
  ASSERT_TRUE(write_window_pos(dir_ / "window.ron", 5, 6));
  EXPECT_EQ(test::read_file(dir_ / "precious.txt"), "keep me");
  EXPECT_EQ(read_window_pos(dir_ / "window.ron"), (WindowPos{5, 6}));
}

TEST_F(WindowPosFile, WriteFailureIsReported) {
  std::filesystem::create_directories(dir_ / "window.ron");
  const auto s = write_window_pos(dir_ / "window.ron", 1, 2);
  ASSERT_FALSE(s);
  // The chain names the path first, then the system's error text.
  EXPECT_EQ(s.error().chain(),
            (std::vector<std::string>{"failed to write " + (dir_ / "window.ron").string(), "Is a directory"}));
}

}  // namespace
}  // namespace lum
