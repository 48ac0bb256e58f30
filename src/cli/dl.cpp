#include "src/asset/cache.hpp"
#include "src/asset/shader_id.hpp"
#include "src/cli/shader_ops.hpp"
#include "src/config/config.hpp"
#include "vitrine/api.hpp"
#include "vitrine/ids.hpp"

namespace lum::cli {

Status run_dl_with(const DownloadArgs& args, const CfgPath& cfg, const ShaderFolderOps& ops) {
  auto config = LUM_TRY(load_config(cfg));
  auto id = LUM_TRY(asset::parse_shader_id(args.shader_id_or_url));
  // A page URL's last segment is not checked by the parser; it names files here.
  LUM_TRY(vitrine::check_shader_id(id));
  auto shader = LUM_TRY(vitrine::fetch_shader(id));
  // The record's own id names the shader folder.
  LUM_TRY(vitrine::check_shader_id(shader.info.id));
  // A record that extraction refuses is not kept in the cache either.
  LUM_TRY(ops.check_extractable(shader));
  LUM_TRY(asset::store_shader_entry(config.cache_folder, id, shader));
  return ops.extract(std::move(shader), args.out_dir, args.overwrite);
}

Status run_dl(const DownloadArgs& args, const CfgPath& cfg) {
  auto ops = LUM_TRY(shader_folder_ops());
  return run_dl_with(args, cfg, ops);
}

}  // namespace lum::cli
