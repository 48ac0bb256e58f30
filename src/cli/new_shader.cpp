/*
 * Creates a shader on the shader service and writes it to disk. The command first checks that the
 * config holds a login and that the output folder takes a probe file. It then logs in, saves a
 * fixed template record under the given name, fetches the record back by the returned id and
 * extracts it. new_shader_template builds that record: one Image pass with a default mainImage
 * program.
 */
#include <unistd.h>

#include <system_error>

#include "src/cli/shader_ops.hpp"
#include "src/cli/new_shader.hpp"
#include "src/config/config.hpp"
#include "src/util/log.hpp"
#include "vitrine/api.hpp"
#include "vitrine/ids.hpp"

namespace lum::cli {
namespace {

constexpr std::string_view log_target = "lumatrope::cli::new";
namespace fs = std::filesystem;

constexpr std::string_view template_code =
    "void mainImage( out vec4 fragColor, in vec2 fragCoord )\n"
    "{\n"
    "    // Normalized pixel coordinates (from 0 to 1)\n"
    "    vec2 uv = fragCoord/iResolution.xy;\n"
    "\n"
    "    // Time varying pixel color\n"
    "    vec3 col = 0.5 + 0.5*cos(iTime+uv.xyx+vec3(0,2,4));\n"
    "\n"
    "    // Output to screen\n"
    "    fragColor = vec4(col,1.0);\n"
    "}";

// The output folder must take files before a shader is created on the service,
// or the user is left with a new shader and nothing on disk.
Status check_writable_folder(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  // Also covers a path that exists but is not a folder, which gets "not a folder" as its cause.
  if (ec || !fs::is_directory(dir))
    return std::unexpected(Error(fmt::format("folder `{}` could not be created", dir.string()))
                               .caused_by(ec ? ec.message() : "not a folder"));
  // The process id keeps concurrent runs from using the same probe name; the file is created empty
  // and removed again.
  fs::path probe = dir / fmt::format(".lumo-write-check-{}", ::getpid());
  {
    FILE* f = std::fopen(probe.c_str(), "wb");
    if (!f) {
      // errno still holds the fopen failure here.
      std::error_code err(errno, std::generic_category());
      return std::unexpected(Error(fmt::format("folder `{}` is not writable", dir.string())).caused_by(err.message()));
    }
    std::fclose(f);
  }
  fs::remove(probe, ec);
  return {};
}

}  // namespace

// Every field but the name is fixed.
vitrine::Shader new_shader_template(std::string name) {
  vitrine::Shader s;
  s.ver = "0.1";
  s.info.id = "-1";
  s.info.date = "1358124981";
  s.info.viewed = 0;
  s.info.name = std::move(name);
  s.info.username = "None";
  s.info.description = "shader";
  s.info.likes = 0;
  s.info.published = 2;
  s.info.flags = 0;
  s.info.tags = {"shader"};
  vitrine::RenderPass pass;
  pass.type = vitrine::PassType::Image;
  pass.name = "Image";
  pass.outputs = {{"4dfGRr", 0}};
  pass.code = std::string(template_code);
  s.renderpass = {std::move(pass)};
  return s;
}

Status run_new_with(const NewShaderArgs& args, const CfgPath& cfg, const ShaderFolderOps& ops) {
  auto config = LUM_TRY(load_config(cfg));
  if (!config.shadertoy_login) return fail("missing `shadertoy_login` in config file");
  LUM_TRY(check_writable_folder(args.out_dir));
  LUM_INFO("logging in...");
  auto session = LUM_TRY(vitrine::login(config.shadertoy_login->username, config.shadertoy_login->password));
  LUM_INFO("creating new shader on shadertoy...");
  auto shader = new_shader_template(args.name);
  auto id = LUM_TRY(vitrine::save_shader(shader, session));
  // A save can succeed without giving an id, which is refused here.
  if (!id) return fail("expected id for new shader");
  // Both the returned id and the fetched record's id are checked before they name files.
  LUM_TRY(vitrine::check_shader_id(*id));
  auto created = LUM_TRY(vitrine::fetch_shader(*id));
  LUM_TRY(vitrine::check_shader_id(created.info.id));
  LUM_INFO("new shader created with id: {}", created.info.id);
  // The fetched record, not the template, is what lands in the output folder.
  return ops.extract(std::move(created), args.out_dir, args.overwrite);
}

Status run_new(const NewShaderArgs& args, const CfgPath& cfg) {
  auto ops = LUM_TRY(shader_folder_ops());
  return run_new_with(args, cfg, ops);
}

}  // namespace lum::cli
