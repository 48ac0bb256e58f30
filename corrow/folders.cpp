#include "corrow/folders.hpp"

#include <optional>
#include <system_error>
#include <vector>

#include "src/platform/known_folders.hpp"

namespace lum::corrow {
namespace {

// Whether an entry of any kind can be read at p (links followed).
bool entry_exists(const std::filesystem::path& p) {
  std::error_code ec;
  const auto st = std::filesystem::status(p, ec);
  return !ec && std::filesystem::exists(st);
}

// The parent by text: drops the last component. A root or the empty path has none.
// (std::filesystem's parent_path maps "/" to itself and "a/b/" to "a/b".)
std::optional<std::filesystem::path> text_parent(const std::filesystem::path& p) {
  std::vector<std::filesystem::path> parts;
  for (const auto& c : p.relative_path())
    if (!c.empty()) parts.push_back(c);
  if (parts.empty()) return std::nullopt;
  parts.pop_back();
  std::filesystem::path out = p.root_path();
  for (const auto& c : parts) out /= c;
  return out;
}

}  // namespace

std::filesystem::path persistent_path(std::string_view name) {
  auto base = platform::roaming_app_data();
  if (!base) panic("home dir");
  const auto dir = *base / "Lumatrope" / "data";
  if (!entry_exists(dir)) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec)
      panic_with_error(Error(fmt::format("persistent_path: {}", dir.string())).caused_by(ec.message()));
  }
  return dir / std::string(name);
}

std::filesystem::path exe_dir() {
  auto exe = platform::executable_path();
  if (!exe) panic_with_error(exe.error());
  if (!exe->has_parent_path()) panic(fmt::format("executable path has no folder: {}", exe->string()));
  return exe->parent_path();
}

Result<std::filesystem::path> find_file_in_ancestors(const std::filesystem::path& start,
                                                     std::string_view name) {
  std::optional<std::filesystem::path> dir = start;
  while (dir) {
    auto candidate = *dir / std::string(name);
    if (entry_exists(candidate)) return candidate;
    dir = text_parent(*dir);
  }
  return failf("file {} not found in ancestors of {}", name, start.string());
}

}  // namespace lum::corrow
