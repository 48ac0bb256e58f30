#pragma once
// Local shader folders that override the service's shader of the same id: every
// "extracted_shaders/<name with a hyphen>/shader.ron" below the working folder.
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "src/asset/instantiate.hpp"
#include "src/util/error.hpp"

namespace lum::asset {

// The matching "shader.ron" files (regular files only), in name order, relative to the
// working folder. Entries that cannot be read are skipped.
std::vector<std::filesystem::path> extracted_shader_files();

// Every matching folder read anew, keyed by the id its record holds; a later folder
// with the same id replaces an earlier one. A folder that cannot be read fails the
// whole collection, used or not.
Result<std::unordered_map<std::string, LocalShader>> collect_local_shaders();

}  // namespace lum::asset
