#pragma once
// From a layer's shader name to a shader record with its media in the asset store:
// an existing path, a local shader folder that overrides the id, the download cache,
// or the service. Building the effect itself is the renderer's (vfx::instantiate_shader).
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "src/asset/manager.hpp"
#include "src/util/error.hpp"
#include "vitrine/model.hpp"

namespace lum::asset {

// A shader read from a local shader folder, with that folder.
struct LocalShader {
  vitrine::Shader shader;
  std::string folder;
};

// What one scene build hands to every shader resolution; only read.
struct ShaderLoadContext {
  std::unordered_map<std::string, LocalShader> local_shaders;  // by the id in the folder
  bool first_build = true;
  std::filesystem::path cache_folder;
  bool refetch = false;
  // The config's aliases with the project's over them; they only label effects.
  std::map<std::string, std::string> shaders;
  // Where the retry notice and the compiler's diagnostics go.
  std::FILE* messages = stderr;
};

// Steps 1-4: the record the name stands for. A failed cache read or download is
// retried once, downloading; a rebuild whose download fails falls back to the cached
// record with a warning.
Result<vitrine::Shader> resolve_shader_record(const ShaderLoadContext& ctx, std::string_view name);

// Every media input of the record as a texture in `assets`: 2D textures per path and
// vflip, cube maps per path, volumes per path. Entries made before a failure stay.
Status load_shader_media(AssetManager& assets, const ShaderLoadContext& ctx, const vitrine::Shader& shader);

// "<label> (<name>)": the label is the first alias whose value is the name, else the
// record's own name.
std::string effect_name(const ShaderLoadContext& ctx, std::string_view name, const vitrine::Shader& shader);

}  // namespace lum::asset
