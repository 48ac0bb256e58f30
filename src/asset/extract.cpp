#include "src/asset/extract.hpp"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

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

Status check_file_name(std::string_view name, std::string_view what, std::string_view extension) {
  if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
    return failf("{} `{}` cannot be used as a file name", what, name);
  // The limit of Linux file systems; checked here so that a refusal comes before any write.
  if (name.size() + extension.size() > NAME_MAX)
    return failf("{} `{}` is too long for a file name (at most {} bytes)", what, name, NAME_MAX - extension.size());
  return {};
}

Status check_outside_id(std::string_view id) {
  if (id == "-1") return {};  // a shader not yet on the service
  return vitrine::check_shader_id(id);
}

std::string shader_file_stem(const vitrine::Shader& shader) {
  return shader.info.id + "-" + snake_case(shader.info.name);
}

namespace {
constexpr std::string_view pass_extension = ".frag";
std::string pass_file_name(const vitrine::RenderPass& pass) { return pass.name + std::string(pass_extension); }
}  // namespace

Status check_extractable(const vitrine::Shader& shader) {
  LUM_TRY(check_outside_id(shader.info.id));
  LUM_TRY(check_file_name(shader_file_stem(shader), "shader folder"));
  std::set<std::string> pass_files;
  for (const auto& p : shader.renderpass) {
    LUM_TRY(check_file_name(p.name, "pass name", pass_extension));
    // One file per pass: a second pass of the name would overwrite the first one's code.
    if (!pass_files.insert(pass_file_name(p)).second) return failf("pass name `{}` is used twice", p.name);
    // shader.ron refuses these on reading; a folder that cannot be read back is not written.
    for (const auto& [name, value] : p.params)
      if (!std::isfinite(value)) return failf("parameter `{}` of pass `{}` is not a finite number", name, p.name);
  }
  LUM_TRY(vitrine::shader_cfg_from_shader(shader));
  return {};
}

namespace {

// An empty folder of our own beside `folder`, where the new files are written first.
// Its name is short, so that it fits wherever the folder's own name (up to the limit) does.
Result<std::filesystem::path> make_staging_folder(const std::filesystem::path& folder) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path staging =
        folder.parent_path() / fmt::format(".extracting.{}.{}.tmp", ::getpid(), counter++);
    std::error_code ec;
    if (std::filesystem::create_directory(staging, ec)) return staging;
    if (ec) return std::unexpected(Error(ec.message()).context(fmt::format("folder `{}` could not be created", folder.string())));
  }
  return failf("folder `{}` could not be created", folder.string());
}

// Moves the new files into an existing folder: its old shader.ron and .frag files go,
// every other entry stays.
Status move_into_existing(const std::filesystem::path& staging, const std::filesystem::path& folder) {
  std::error_code ec;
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
  std::vector<std::filesystem::path> names;  // listed first: the moves change the listing
  for (const auto& entry : std::filesystem::directory_iterator(staging, ec)) names.push_back(entry.path().filename());
  if (ec) return fail(ec.message());
  for (const auto& name : names) {
    std::filesystem::rename(staging / name, folder / name, ec);
    if (ec)
      return std::unexpected(Error(ec.message()).context(fmt::format("file `{}` could not be written", (folder / name).string())));
  }
  return {};
}

}  // namespace

Status extract_shader(vitrine::Shader shader, const std::filesystem::path& out_dir, bool overwrite) {
  // Everything that can be refused is settled before the disk changes.
  LUM_TRY(check_extractable(shader));
  const std::filesystem::path folder = out_dir / shader_file_stem(shader);

  std::error_code ec;
  const bool exists = std::filesystem::exists(std::filesystem::symlink_status(folder, ec)) && !ec;
  if (exists && !overwrite) return fail("shader folder exists. use -y to overwrite");

  std::vector<std::pair<std::string, std::string>> pass_files;  // file name, code
  for (auto& p : shader.renderpass) pass_files.emplace_back(pass_file_name(p), std::exchange(p.code, {}));
  vitrine::ShaderCfg cfg = LUM_TRY(vitrine::shader_cfg_from_shader(shader));
  const std::string ron_text = vitrine::serialize_shader_cfg(cfg);

  // The files are written into a staging folder beside the shader folder, which takes
  // their place only once all are written: a failure half-way (a full disk) leaves no
  // half-written folder that a retry would take for an existing one.
  const bool had_out_dir = std::filesystem::exists(out_dir, ec);
  std::filesystem::create_directories(out_dir, ec);
  if (ec) return std::unexpected(Error(ec.message()).context(fmt::format("folder `{}` could not be created", folder.string())));
  std::optional<std::filesystem::path> staging;
  auto failed = [&](Error e) -> Status {
    std::error_code ignored;
    if (staging) std::filesystem::remove_all(*staging, ignored);
    if (!had_out_dir) std::filesystem::remove(out_dir, ignored);  // only when still empty
    return std::unexpected(std::move(e));
  };
  auto made = make_staging_folder(folder);
  if (!made) return failed(std::move(made).error());
  staging = std::move(*made);

  auto write = [&](const std::string& name, std::string_view bytes) -> Status {
    LUM_TRY_CTX(write_new_file(*staging / name, bytes), fmt::format("file `{}` could not be written", (folder / name).string()));
    return {};
  };
  for (const auto& [name, code] : pass_files) {
    LUM_INFO("extracting pass to {}", (folder / name).string());
    if (auto w = write(name, code); !w) return failed(std::move(w).error());
  }
  const std::filesystem::path description = folder / "shader.ron";
  LUM_INFO("extracting shader: {}", description.string());
  if (auto w = write("shader.ron", ron_text); !w) return failed(std::move(w).error());

  if (exists) {
    if (auto moved = move_into_existing(*staging, folder); !moved) return failed(std::move(moved).error());
    std::filesystem::remove(*staging, ec);
  } else {
    std::filesystem::rename(*staging, folder, ec);
    if (ec) return failed(Error(ec.message()).context(fmt::format("folder `{}` could not be created", folder.string())));
  }
  LUM_INFO("to package for import, run `lumo pkg \"{}\"`", folder.string());
  return {};
}

}  // namespace lum::asset
