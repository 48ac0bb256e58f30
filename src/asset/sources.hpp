#pragma once
// Where a project's shaders come from, for hot reload: the service ids it names and the
// paths on disk (shaders named by path, then every local shader folder).
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "src/util/error.hpp"

namespace lum::asset {

struct ShaderSources {
  std::vector<std::string> shader_ids;
  std::vector<std::filesystem::path> shader_paths;
};

// `project_shaders`: the project's own alias map; `layer_fx`: every layer's shader name
// in chain and layer order. An alias is replaced once by its value. Each use counts,
// so an entry may repeat. Errors inside "shaders_from_shadertoy_and_disk".
Result<ShaderSources> shaders_from_shadertoy_and_disk(const std::map<std::string, std::string>& project_shaders,
                                                      std::span<const std::string> layer_fx);

}  // namespace lum::asset
