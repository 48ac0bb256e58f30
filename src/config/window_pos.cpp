/*
 * Keeps the window's position in window.ron in the per-user data folder. Reading never fails: a
 * missing or unreadable file gives (0, 0). Writing builds the whole text with window_pos_text and
 * replaces the file through replace_file.
 */
#include "src/config/window_pos.hpp"

#include "corrow/folders.hpp"
#include "src/util/replace_file.hpp"
#include "src/util/ron/reader.hpp"
#include "src/util/ron/writer.hpp"
#include "src/util/text_decode.hpp"

namespace lum {

namespace {

constexpr std::string_view window_file = "window.ron";
constexpr std::string_view pos_fields[] = {"x", "y"};

}  // namespace

Result<WindowPos> parse_window_pos(std::string_view text) {
  ron::Reader r = LUM_TRY(ron::Reader::open(text));
  WindowPos pos;
  // Unlike the project and config readers, this one skips unknown fields, but x and y must both be
  // present.
  const auto seen = LUM_TRY(r.read_struct_skipping_unknown("WindowPos", pos_fields, [&](std::size_t i) -> Status {
    (i == 0 ? pos.x : pos.y) = LUM_TRY(r.read_int<std::int32_t>());
    return {};
  }));
  for (std::size_t i = 0; i < seen.size(); ++i)
    if (!seen[i]) return std::unexpected(ron::missing_field(pos_fields[i]));
  LUM_TRY(r.finish());
  return pos;
}

WindowPos read_window_pos(const std::filesystem::path& file) {
  auto text = read_text_file(file);
  if (!text) return {};
  // A parse error is dropped and also gives (0, 0), so a damaged file never reaches the caller as
  // an error.
  return parse_window_pos(*text).value_or(WindowPos{});
}

WindowPos read_window_pos() { return read_window_pos(corrow::persistent_path(window_file)); }

std::string window_pos_text(std::int32_t x, std::int32_t y) {
  ron::Writer w;
  w.begin_struct();
  w.entry("x");
  // Each value is written as its decimal text, for example -12 as "-12".
  w.value(std::to_string(x));
  w.entry("y");
  w.value(std::to_string(y));
  w.end();
  return w.take();
}

Status write_window_pos(const std::filesystem::path& file, std::int32_t x, std::int32_t y) {
  // By rename: a link planted at the name is replaced, never written through.
  return with_context(replace_file(file, window_pos_text(x, y)), fmt::format("failed to write {}", file.string()));
}

Status write_window_pos(std::int32_t x, std::int32_t y) {
  return write_window_pos(corrow::persistent_path(window_file), x, y);
}

}  // namespace lum
