#include "src/asset/extract.hpp"

#include <cmath>

#include <fmt/format.h>

#include "src/asset/shader_files.hpp"
#include "src/asset/snake_case.hpp"
#include "src/util/log.hpp"
#include "vitrine/convert.hpp"
#include "vitrine/ids.hpp"
#include "vitrine/shader_cfg_ron.hpp"

namespace lum::asset {

namespace {
constexpr std::string_view log_target = "lumatrope::cli";
}  // namespace

Status check_file_name(std::string_view name, std::string_view what) {
  if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
    return failf("{} `{}` cannot be used as a file name", what, name);
  return {};
}

Status check_outside_id(std::string_view id) {
  if (id == "-1") return {};  // a shader not yet on the service
  return vitrine::check_shader_id(id);
}

std::string shader_file_stem(const vitrine::Shader& shader) {
  return shader.info.id + "-" + snake_case(shader.info.name);
}

Status extract_shader(vitrine::Shader shader, const std::filesystem::path& out_dir, bool overwrite) {
  LUM_TRY(check_outside_id(shader.info.id));
  const std::string folder_name = shader_file_stem(shader);
  LUM_TRY(check_file_name(folder_name, "shader folder"));
  for (const auto& p : shader.renderpass) {
    LUM_TRY(check_file_name(p.name, "pass name"));
    // shader.ron refuses these on reading; a folder that cannot be read back is not written.
    for (const auto& [name, value] : p.params)
      if (!std::isfinite(value)) return failf("parameter `{}` of pass `{}` is not a finite number", name, p.name);
  }
  const std::filesystem::path folder = out_dir / folder_name;

  std::error_code ec;
  const bool exists = std::filesystem::exists(std::filesystem::symlink_status(folder, ec)) && !ec;
  if (exists && !overwrite) return fail("shader folder exists. use -y to overwrite");

  // Everything that can be refused is settled before the disk changes.
  std::vector<std::pair<std::filesystem::path, std::string>> pass_files;
  for (auto& p : shader.renderpass) pass_files.emplace_back(folder / (p.name + ".frag"), std::exchange(p.code, {}));
  vitrine::ShaderCfg cfg = LUM_TRY(vitrine::shader_cfg_from_shader(shader));
  const std::string ron_text = vitrine::serialize_shader_cfg(cfg);

  if (exists) {
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return fail(ec.message());
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
      if (ec) return fail(ec.message());
      std::error_code fec;
      if (!it->is_regular_file(fec) || fec) continue;
      const auto& path = it->path();
      if (path.filename() != "shader.ron" && lower_extension(path) != "frag") continue;
      if (!std::filesystem::remove(path, fec) && fec)
        return std::unexpected(Error(fec.message()).context(fmt::format("file `{}` could not be removed", path.string())));
    }
    if (ec) return fail(ec.message());
  }
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(Error(ec.message()).context(fmt::format("folder `{}` could not be created", folder.string())));

  for (const auto& [path, code] : pass_files) {
    LUM_INFO("extracting pass to {}", path.string());
    LUM_TRY_CTX(write_whole_file(path, code), fmt::format("file `{}` could not be written", path.string()));
  }
  const std::filesystem::path description = folder / "shader.ron";
  LUM_INFO("extracting shader: {}", description.string());
  LUM_TRY_CTX(write_whole_file(description, ron_text), fmt::format("file `{}` could not be written", description.string()));
  LUM_INFO("to package for import, run `lumo pkg \"{}\"`", folder.string());
  return {};
}

}  // namespace lum::asset
