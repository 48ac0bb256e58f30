/*
 * Collects where a project's shaders come from. Every alias-map value and every layer name is
 * looked up in the alias map once. It is then filed as a path when it exists on disk, and
 * otherwise parsed as a service id. The folder of every extracted shader file is added last.
 */
#include "src/asset/sources.hpp"

#include "src/asset/overrides.hpp"
#include "src/asset/shader_id.hpp"

namespace lum::asset {

namespace fs = std::filesystem;

namespace {

Status add_source(ShaderSources& out, const std::map<std::string, std::string>& aliases, const std::string& ref) {
  const auto alias = aliases.find(ref);
  const std::string& name = alias != aliases.end() ? alias->second : ref;
  std::error_code ec;
  // A filesystem error while checking counts as not existing, and an empty name is never treated
  // as a path. Any name that is not a path must pass parse_shader_id, or the whole collection
  // fails.
  if (!name.empty() && fs::exists(fs::path(name), ec)) {
    out.shader_paths.emplace_back(name);
    return {};
  }
  out.shader_ids.push_back(LUM_TRY(parse_shader_id(name)));
  return {};
}

}  // namespace

Result<ShaderSources> shaders_from_shadertoy_and_disk(const std::map<std::string, std::string>& project_shaders,
                                                      std::span<const std::string> layer_fx) {
  ShaderSources out;
  constexpr std::string_view ctx = "shaders_from_shadertoy_and_disk";
  for (const auto& [key, value] : project_shaders) LUM_TRY_CTX(add_source(out, project_shaders, value), std::string(ctx));
  for (const std::string& fx : layer_fx) LUM_TRY_CTX(add_source(out, project_shaders, fx), std::string(ctx));
  for (const fs::path& ron : extracted_shader_files()) out.shader_paths.push_back(ron.parent_path());
  return out;
}

}  // namespace lum::asset
