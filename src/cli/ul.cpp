#include <system_error>

#include "src/asset/cache.hpp"
#include "src/asset/extract.hpp"
#include "src/cli/shader_ops.hpp"
#include "src/config/config.hpp"
#include "src/util/log.hpp"
#include "vitrine/api.hpp"
#include "vitrine/ids.hpp"

namespace lum::cli {
namespace {

constexpr std::string_view log_target = "lumatrope::cli::ul";
namespace fs = std::filesystem;

std::string page_address(std::string_view id) { return fmt::format("{}/view/{}", vitrine::page_origin(), id); }

}  // namespace

Status run_ul_with(const UploadArgs& args, const CfgPath& cfg, const ShaderFolderOps& ops) {
  auto config = LUM_TRY(load_config(cfg));
  auto shader = LUM_TRY(ops.load(args.shader_folder, true));
  const std::string id = shader.info.id;
  // The id names the cache entry: checked before anything is sent. A folder made locally
  // has "-1", which names no entry: the service gives it its id.
  LUM_TRY(asset::check_outside_id(id));
  if (auto cached = asset::cached_shader_copy(config.cache_folder, id); cached && *cached == shader && !args.force)
    return failf("shader {} has no changes compared to cache. use -y to force upload", id);
  if (!config.shadertoy_login) return fail("missing `shadertoy_login` in config file");

  LUM_INFO("logging in...");
  auto session = LUM_TRY(vitrine::login(config.shadertoy_login->username, config.shadertoy_login->password));
  LUM_INFO("saving shader on shadertoy...");
  auto new_id = LUM_TRY(vitrine::save_shader(shader, session));
  if (!new_id) {
    LUM_INFO("shader saved: {}", page_address(id));
    return asset::store_shader_entry(config.cache_folder, id, shader);
  }
  LUM_TRY(vitrine::check_shader_id(*new_id));
  LUM_INFO("shader created: {}", page_address(*new_id));
  shader.info.id = *new_id;
  LUM_TRY(asset::store_shader_entry(config.cache_folder, *new_id, shader));
  // The folder takes the new id, so the next upload saves this copy instead of making another.
  std::error_code ec;
  if (!fs::is_directory(args.shader_folder, ec)) return {};
  return ops.set_folder_id(args.shader_folder, *new_id);
}

Status run_ul(const UploadArgs& args, const CfgPath& cfg) {
  auto ops = LUM_TRY(shader_folder_ops());
  return run_ul_with(args, cfg, ops);
}

}  // namespace lum::cli
