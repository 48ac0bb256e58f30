/*
 * Finds and reads the local shader folders under "extracted_shaders". extracted_shader_files lists
 * the candidate shader.ron paths in sorted order. collect_local_shaders reads each one's folder
 * with pass-file logging on and keys the result by the id inside the record, not by the folder
 * name.
 */
#include "src/asset/overrides.hpp"

#include <algorithm>

#include "src/asset/folder_reader.hpp"

namespace lum::asset {

namespace fs = std::filesystem;

std::vector<fs::path> extracted_shader_files() {
  std::vector<fs::path> out;
  std::error_code ec;
  const fs::path root = "extracted_shaders";
  // An iteration error ends the listing quietly and keeps whatever was found so far; a missing
  // root gives an empty list.
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.find('-') == std::string::npos) continue;
    const fs::path ron = root / name / "shader.ron";
    std::error_code file_ec;
    if (fs::is_regular_file(ron, file_ec)) out.push_back(ron);
  }
  // Sorting decides which folder wins when two hold the same id: the later one in path order.
  std::sort(out.begin(), out.end());
  return out;
}

Result<std::unordered_map<std::string, LocalShader>> collect_local_shaders() {
  std::unordered_map<std::string, LocalShader> out;
  for (const fs::path& ron : extracted_shader_files()) {
    const fs::path folder = ron.parent_path();
    vitrine::Shader shader = LUM_TRY(read_shader_folder(folder, true));
    std::string id = shader.info.id;
    out.insert_or_assign(std::move(id), LocalShader{std::move(shader), folder.string()});
  }
  return out;
}

}  // namespace lum::asset
