/*
 * Turns a shader folder back into a record: shader.ron is decoded into a config whose description
 * is normalised, each .frag file fills the pass its file stem names, and every pass the config
 * declares must have been filled before the config converts into a shader. Code inside shader.ron
 * itself is refused, so all pass code comes from files.
 */
#include "src/asset/folder_reader.hpp"

#include <set>

#include <fmt/format.h>

#include "src/asset/shader_files.hpp"
#include "src/util/log.hpp"
#include "src/util/text_decode.hpp"
#include "vitrine/convert.hpp"
#include "vitrine/media_tables.hpp"
#include "vitrine/shader_cfg_ron.hpp"
#include "vitrine/text_trim.hpp"

namespace lum::asset {

namespace {
constexpr std::string_view log_target = "lumatrope::cli";
}  // namespace

Result<vitrine::ShaderCfg> load_shader_cfg(const std::filesystem::path& shader_ron) {
  const std::string ctx = fmt::format("failed to load shader metadata from `{}`", shader_ron.string());
  std::string text = LUM_TRY_CTX(read_text_file(shader_ron), ctx);
  return with_context(vitrine::deserialize_shader_cfg(text), ctx);
}

std::string normalize_description(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // Example: "a\r\nb\r\n" builds "a\nb\n", which the trim turns into "a\nb"; a carriage return
    // not directly before a newline stays.
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.append(line);
    out += '\n';
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
  }
  return std::string(vitrine::trim_white_space(out));
}

Result<vitrine::Shader> read_shader_folder(const std::filesystem::path& folder, bool log_pass_files) {
  const std::filesystem::path description = folder / "shader.ron";
  std::error_code ec;
  // An error from exists is treated like an absent file and gives the same message.
  if (!std::filesystem::exists(description, ec) || ec)
    return failf("shader folder `{}` must have file named `{}`", folder.string(), "shader.ron");
  vitrine::ShaderCfg cfg = LUM_TRY(load_shader_cfg(description));
  cfg.meta.description = normalize_description(cfg.meta.description);
  for (const auto& [kind, pass] : cfg.passes)
    if (!pass.code.empty()) return failf("pass {}: no code allowed in shader metadata", name_of(kind));

  std::set<vitrine::PassKind> read;  // kinds that a file filled
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return fail(ec.message());
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return fail(ec.message());
    const std::filesystem::path& path = it->path();
    std::error_code fec;
    // Only regular files whose lower_extension is frag are read; a status error on an entry skips
    // it rather than failing the read.
    if (!it->is_regular_file(fec) || fec || lower_extension(path) != "frag") continue;
    if (log_pass_files) LUM_INFO("reading pass file {}", path.string());
    // A .frag file whose stem names no pass kind fails the whole read instead of being skipped.
    vitrine::PassKind kind = LUM_TRY(vitrine::pass_kind_from_file_stem(path.stem().string()));
    std::string code = LUM_TRY_CTX(read_utf8_file(path), fmt::format("file `{}` could not be read", path.string()));
    vitrine::add_pass_code(cfg, kind, std::move(code));
    read.insert(kind);
  }
  // ec also holds an error from the last increment, which ends the loop, so it is checked again
  // after it.
  if (ec) return fail(ec.message());
  // A declared pass without its file would go on with empty code as if nothing were wrong.
  for (const auto& [kind, pass] : cfg.passes)
    if (!read.contains(kind))
      return failf("pass {} of `{}` has no file: `{}` is missing", name_of(kind), description.string(),
                   (folder / (std::string(vitrine::pass_kind_info(kind).name) + ".frag")).string());
  return vitrine::shader_from_cfg(cfg);
}

}  // namespace lum::asset
