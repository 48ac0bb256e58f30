#include "src/asset/shader_files.hpp"

#include "src/util/regular_file.hpp"
#include "src/util/replace_file.hpp"
#include "src/util/text_decode.hpp"

namespace lum::asset {

Status write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  return replace_file(path, bytes);
}

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
  std::string out = LUM_TRY(read_regular_file(path));
  if (!is_valid_utf8(out)) return fail("stream did not contain valid UTF-8");
  return out;
}

std::string lower_extension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

}  // namespace lum::asset
