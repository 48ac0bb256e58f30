#include "src/config/window_pos.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "corrow/folders.hpp"
#include "src/util/fd.hpp"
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
  return parse_window_pos(*text).value_or(WindowPos{});
}

WindowPos read_window_pos() { return read_window_pos(corrow::persistent_path(window_file)); }

std::string window_pos_text(std::int32_t x, std::int32_t y) {
  ron::Writer w;
  w.begin_struct();
  w.entry("x");
  w.value(std::to_string(x));
  w.entry("y");
  w.value(std::to_string(y));
  w.end();
  return w.take();
}

Status write_window_pos(const std::filesystem::path& file, std::int32_t x, std::int32_t y) {
  const std::string text = window_pos_text(x, y);
  const auto failed = [&](int err) {
    return std::unexpected(Error(std::strerror(err)).context(fmt::format("failed to write {}", file.string())));
  };
  Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd) return failed(errno);
  if (auto s = write_all(fd.get(), text.data(), text.size()); !s)
    return std::unexpected(std::move(s).error().context(fmt::format("failed to write {}", file.string())));
  if (::close(fd.release()) != 0) return failed(errno);
  return {};
}

Status write_window_pos(std::int32_t x, std::int32_t y) {
  return write_window_pos(corrow::persistent_path(window_file), x, y);
}

}  // namespace lum
