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
  // A record is kept in the cache only once its shader folder is written: one that
  // extraction refuses, or that the file system does not take, leaves the cache as it was.
  LUM_TRY(ops.check_extractable(shader));
  auto entry = LUM_TRY(asset::stage_shader_entry(config.cache_folder, id, shader));
  LUM_TRY(ops.extract(std::move(shader), args.out_dir, args.overwrite));
  return entry.commit();
}

Status run_dl(const DownloadArgs& args, const CfgPath& cfg) {
  auto ops = LUM_TRY(shader_folder_ops());
  return run_dl_with(args, cfg, ops);
}

}  // namespace lum::cli
