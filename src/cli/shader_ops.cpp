/*
 * Builds the ShaderFolderOps that the sub-commands take, each member a lambda forwarding to the
 * asset module; run_dl, run_new and run_genproj hand them to their _with variants.
 */
#include "src/cli/shader_ops.hpp"

#include "src/asset/extract.hpp"
#include "src/asset/folder_reader.hpp"
#include "src/asset/load_path.hpp"
#include "src/asset/shader_files.hpp"
#include "src/asset/snake_case.hpp"
#include "vitrine/shader_cfg_ron.hpp"

namespace lum::cli {

Result<ShaderFolderOps> shader_folder_ops() {
  ShaderFolderOps ops;
  ops.extract = [](vitrine::Shader s, const std::filesystem::path& out, bool overwrite) {
    return asset::extract_shader(std::move(s), out, overwrite);
  };
  ops.check_extractable = [](const vitrine::Shader& s) { return asset::check_extractable(s); };
  ops.load = [](const std::filesystem::path& p, bool log_pass_files) { return asset::load_shader(p, log_pass_files); };
  ops.snake_case = [](std::string_view name) { return asset::snake_case(name); };
  // Loads folder/shader.ron, changes only meta.id and writes the whole file back; a load failure
  // returns before anything is written.
  ops.set_folder_id = [](const std::filesystem::path& folder, const std::string& id) -> Status {
    auto ron = folder / "shader.ron";
    auto cfg = LUM_TRY(asset::load_shader_cfg(ron));
    cfg.meta.id = id;
    return asset::write_whole_file(ron, vitrine::serialize_shader_cfg(cfg));
  };
  return ops;
}

}  // namespace lum::cli
