#pragma once
// What dl, ul, new and genproj need of the shader-folder code, as one set of calls:
// the commands' flows take it as a parameter, so they are tested against the fake
// service with simple stand-ins, and run with the real folder code.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "src/cli/args/args.hpp"
#include "src/cli/commands.hpp"
#include "src/util/error.hpp"
#include "vitrine/model.hpp"

namespace lum::cli {

struct ShaderFolderOps {
  // Writes "<out_dir>/<id>-<snake name>/" (refusing an existing one without overwrite).
  std::function<Status(vitrine::Shader, const std::filesystem::path& out_dir, bool overwrite)> extract;
  // What `extract` would refuse of the record itself, found without writing anything.
  std::function<Status(const vitrine::Shader&)> check_extractable;
  // A shader folder or shader JSON file; the flag logs each pass file read.
  std::function<Result<vitrine::Shader>(const std::filesystem::path&, bool log_pass_files)> load;
  // The snake-case form that names shader folders.
  std::function<std::string(std::string_view)> snake_case;
  // Sets the id in a shader folder's shader.ron.
  std::function<Status(const std::filesystem::path& folder, const std::string& id)> set_folder_id;
};

// The real shader-folder code.
Result<ShaderFolderOps> shader_folder_ops();

Status run_dl_with(const DownloadArgs& args, const CfgPath& cfg, const ShaderFolderOps& ops);
Status run_ul_with(const UploadArgs& args, const CfgPath& cfg, const ShaderFolderOps& ops);
Status run_new_with(const NewShaderArgs& args, const CfgPath& cfg, const ShaderFolderOps& ops);

}  // namespace lum::cli
