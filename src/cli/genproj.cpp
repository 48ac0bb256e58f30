/*
 * Generates a project folder around one shader. The -i text is loaded as a local shader when a
 * path of that name exists, and otherwise parsed as an id and fetched; the top-level options then
 * fill the template values. An existing target is replaced only with -y and only when
 * remove_project_folder accepts it, after which project.ron is written. run_genproj builds the
 * real folder operations and hands them to run_genproj_with.
 */
#include "src/cli/genproj.hpp"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "src/asset/shader_id.hpp"
#include "src/cli/shader_ops.hpp"
#include "src/cli/genproj_text.hpp"
#include "src/config/project.hpp"
#include "src/util/replace_file.hpp"
#include "vitrine/api.hpp"
#include "vitrine/ids.hpp"

namespace lum::cli {
namespace {

namespace fs = std::filesystem;

Error with_cause(std::string text, const std::error_code& ec) { return Error(std::move(text)).caused_by(ec.message()); }

// The root, the home folder, the working folder and its ancestors are never replaced.
bool protected_folder(const fs::path& target) {
  std::error_code ec;
  // Links and ".." are resolved before comparing, so "sub/.." matches the working folder; any
  // error counts as protected.
  fs::path t = fs::weakly_canonical(fs::absolute(target, ec), ec);
  if (ec || t.empty() || t == t.root_path()) return true;
  if (const char* home = std::getenv("HOME"); home && *home) {
    if (fs::equivalent(t, fs::path(home), ec)) return true;
  }
  fs::path cwd = fs::current_path(ec);
  if (ec) return true;
  cwd = fs::weakly_canonical(cwd, ec);
  // Walks from the working folder up to the root: with a working folder of /a/b/c, the targets
  // /a/b/c, /a/b, /a and / are all refused.
  for (fs::path p = cwd;; p = p.parent_path()) {
    if (p == t) return true;
    if (p == p.parent_path()) break;
  }
  return false;
}

Status remove_project_folder(const fs::path& folder) {
  std::error_code ec;
  // symlink_status inspects the link itself, so a link is never followed into remove_all.
  auto st = fs::symlink_status(folder, ec);
  if (fs::is_symlink(st)) {
    // A link is removed as a link; its target stays.
    if (!fs::is_regular_file(folder / "project.ron", ec))
      return failf("`{}` is not a project folder (a folder holding project.ron); it is left as it is",
                   folder.string());
    fs::remove(folder, ec);
    if (ec) return std::unexpected(with_cause(fmt::format("folder `{}` could not be removed", folder.string()), ec));
    return {};
  }
  if (!fs::is_directory(st) || !fs::is_regular_file(folder / "project.ron", ec))
    return failf("`{}` is not a project folder (a folder holding project.ron); it is left as it is",
                 folder.string());
  // Reached only for real folders; removing a link above never touches its target, so links need
  // no such check.
  if (protected_folder(folder))
    return failf("`{}` is the root, the home folder, the current folder or one of its ancestors; it is left as it is",
                 folder.string());
  fs::remove_all(folder, ec);
  if (ec) return std::unexpected(with_cause(fmt::format("folder `{}` could not be removed", folder.string()), ec));
  return {};
}

Result<vitrine::Shader> shader_for(const std::string& input, const ShaderFolderOps& ops) {
  std::error_code ec;
  // An existing path wins over id parsing, so a local folder whose name looks like an id is loaded
  // from disk.
  if (fs::exists(fs::path(input), ec)) return ops.load(fs::path(input), false);
  auto id = LUM_TRY(asset::parse_shader_id(input));
  LUM_TRY(vitrine::check_shader_id(id));
  return vitrine::fetch_shader(id);
}

}  // namespace

Status run_genproj_with(const Args& top, const GenProjectArgs& args, const ShaderFolderOps& ops) {
  auto kind = is_project_file(top.in);
  if (!std::holds_alternative<SingleShader>(kind))
    return fail("you must specify a shader with `-i <shader_id>` (before `genproj`)");
  const std::string input = top.in->string();
  auto shader = LUM_TRY(shader_for(input, ops));

  ProjectTemplateValues v;
  if (top.res) v.res = *top.res;
  if (top.skipbeats) v.shift_midi_beats = *top.skipbeats;
  if (top.fps) v.fps = *top.fps;
  if (top.fov) v.fov = *top.fov;
  if (top.audio) v.audio_input = top.audio->string();
  if (top.midi) v.midi_input = top.midi->string();
  // The snake-cased name becomes both the key in the shaders map and the fx of the main layer.
  v.name = ops.snake_case(shader.info.name);
  v.input = input;
  v.cubemap = top.vr;

  const fs::path& folder = args.folder_name;
  std::error_code ec;
  // symlink_status makes a dangling link count as existing, so replacing it also needs -y.
  if (fs::exists(fs::symlink_status(folder, ec))) {
    if (!args.overwrite) return fail("project folder exists. use -y to overwrite");
    LUM_TRY(remove_project_folder(folder));
  }
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(with_cause(fmt::format("folder `{}` could not be created", folder.string()), ec));

  const std::string text = project_template(v);
  return replace_file(folder / "project.ron", text);
}

}  // namespace lum::cli

namespace lum::cli {

Status run_genproj(const Args& top, const GenProjectArgs& args) {
  auto ops = LUM_TRY(shader_folder_ops());
  return run_genproj_with(top, args, ops);
}

}  // namespace lum::cli
