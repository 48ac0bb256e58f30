/*
 * Writes a shader as one pretty-printed JSON file. The shader is loaded from a folder or a JSON
 * file. The output is the given path or else the shader's file stem, its extension is set to json,
 * and an existing file is replaced only with -y.
 */
#include <fmt/format.h>

#include "src/asset/extract.hpp"
#include "src/asset/load_path.hpp"
#include "src/asset/shader_files.hpp"
#include "src/cli/commands.hpp"
#include "src/util/log.hpp"
#include "vitrine/json_writer.hpp"

namespace lum::cli {

namespace {
constexpr std::string_view log_target = "lumatrope::cli::pkg";
}  // namespace

Status run_pkg(const PackageArgs& args) {
  vitrine::Shader shader = LUM_TRY(asset::load_shader(args.shader_folder, true));

  std::filesystem::path out;
  if (args.output_json_file_path) {
    out = *args.output_json_file_path;
  } else {
    // The record's id names the file; one read from a JSON file came from outside.
    std::error_code ec;
    bool from_json = !std::filesystem::is_directory(args.shader_folder, ec) &&
                     asset::lower_extension(args.shader_folder) == "json";
    if (from_json) LUM_TRY(asset::check_outside_id(shader.info.id));
    std::string stem = asset::shader_file_stem(shader);
    LUM_TRY(asset::check_file_name(stem, "package file"));
    out = stem;
  }
  // For example "out" becomes "out.json" and "x.txt" becomes "x.json"; a path ending in a
  // separator is left as it is.
  if (out.has_filename()) out.replace_extension("json");

  LUM_INFO("writing shader json to file {}", out.string());
  std::error_code ec;
  // A dangling link counts as existing; a status error counts as absent.
  bool exists = std::filesystem::exists(std::filesystem::symlink_status(out, ec)) && !ec;
  if (exists && !args.overwrite) return fail("shader json file exists. use -y to overwrite");
  LUM_TRY_CTX(asset::write_whole_file(out, vitrine::shader_to_json_pretty(shader)),
              fmt::format("file `{}` could not be written", out.string()));
  return {};
}

}  // namespace lum::cli
