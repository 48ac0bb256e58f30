/*
 * Builds output file names: a suffix put before the extension, and the first name in a numbered
 * series at which nothing exists yet.
 */
#include "src/util/paths.hpp"

#include <string>
#include <system_error>

#include <fmt/format.h>

namespace lum {

std::filesystem::path append_to_file_stem(const std::filesystem::path& path,
                                          std::string_view suffix) {
  std::string text = path.native();
  // "dir/clip.mp4/" names clip.mp4; keep a lone root as it is.
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const std::filesystem::path p(text);
  const std::string name = p.filename().native();
  if (name.empty() || name == "." || name == ".." || name == "/") return p / std::string(suffix);

  const auto dot = name.rfind('.');
  std::string out;
  if (dot == std::string::npos) {
    out = name + std::string(suffix);
  } else {
    // "dir/clip.mp4" with suffix " (1)" gives "dir/clip (1).mp4".
    out = name.substr(0, dot) + std::string(suffix) + "." + name.substr(dot + 1);
  }
  return p.parent_path() / out;
}

std::filesystem::path free_file_path(const std::filesystem::path& wanted) {
  std::filesystem::path candidate = wanted;
  for (unsigned long long n = 1;; ++n) {
    std::error_code ec;
    const auto st = std::filesystem::status(candidate, ec);
    if (ec || !std::filesystem::exists(st)) return candidate;
    // Each candidate is built from wanted, not from the previous candidate, so names go "a
    // (1).jpg", "a (2).jpg" instead of stacking suffixes.
    candidate = append_to_file_stem(wanted, fmt::format(" ({})", n));
  }
}

}  // namespace lum
