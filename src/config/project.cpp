/*
 * Decides what an -i value names and turns it into a Project. is_project_file chooses between a
 * project file and a single shader. load_project reads and parses a project file and runs
 * validate_project on the result. single_shader_project builds the one-layer project in memory.
 * Read and parse errors get the generic RON message as context; validation errors get the file's
 * path.
 */
#include "src/config/project.hpp"

#include <cmath>

#include "src/cli/args/values.hpp"
#include "src/util/log.hpp"
#include "src/util/text_decode.hpp"

namespace lum {

namespace {

constexpr std::string_view log_target = "lumatrope";
constexpr std::string_view load_failed = "loading project file failed. ensure that it's valid RON syntax";

// Only a four-character extension whose letters are ASCII r, o, n in any case passes: ".ron" and
// ".RON" do, while ".rons" and a name without an extension do not.
bool has_ron_extension(const std::filesystem::path& p) {
  const std::string ext = p.extension().string();
  if (ext.size() != 4 || ext[0] != '.') return false;
  std::string lower;
  for (char c : ext.substr(1)) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower == "ron";
}

bool valid_scale(float s) { return std::isfinite(s) && s > 0.f; }

bool finite3(const std::array<float, 3>& v) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

}  // namespace

Status validate_project(const Project& p) {
  if (p.fps == 0) return fail("`fps` must be greater than 0");
  // Written as a negated range so NaN fails too; 0 and 180 are both refused.
  if (!(p.fov > 0.f && p.fov < 180.f))
    return failf("`fov` must be a number of degrees above 0 and below 180, not {}", p.fov);
  if (auto problem = cli::fov_problem(p.fov)) return fail("`fov` " + *problem);
  if (p.shader_scale && !valid_scale(*p.shader_scale))
    return failf("`shader_scale` must be a finite number greater than 0, not {}", *p.shader_scale);
  for (const auto& chain : p.chains)
    if (chain.scale && !valid_scale(*chain.scale))
      return failf("chain `{}`: `scale` must be a finite number greater than 0, not {}", chain.id, *chain.scale);
  const auto& d = p.eye_dir;
  const auto& u = p.eye_up;
  if (!finite3(d) || (d[0] == 0.f && d[1] == 0.f && d[2] == 0.f))
    return fail("`eye_dir` must be a finite direction other than (0, 0, 0)");
  // Parallel (or zero) vectors have a cross product of zero length.
  const double cx = double(d[1]) * u[2] - double(d[2]) * u[1];
  const double cy = double(d[2]) * u[0] - double(d[0]) * u[2];
  const double cz = double(d[0]) * u[1] - double(d[1]) * u[0];
  const double dd = double(d[0]) * d[0] + double(d[1]) * d[1] + double(d[2]) * d[2];
  const double uu = double(u[0]) * u[0] + double(u[1]) * u[1] + double(u[2]) * u[2];
  // finite3 is needed because comparisons with NaN are false, so a NaN eye_up would otherwise pass
  // the length test.
  if (!finite3(u) || cx * cx + cy * cy + cz * cz <= 1e-12 * dd * uu)
    return fail("`eye_up` must be a finite direction that is not parallel to `eye_dir`");
  return {};
}

InputKind is_project_file(const std::optional<std::filesystem::path>& in) {
  if (!in) return NoInput{};
  std::error_code ec;
  const auto st = std::filesystem::status(*in, ec);
  // A status error, a folder, or a file named shader.ron all fall through to a single shader.
  if (!ec && std::filesystem::is_regular_file(st) && has_ron_extension(*in) && in->filename() != "shader.ron")
    return ProjectFile{*in};
  return SingleShader{in->string()};
}

Result<Project> load_project(const std::filesystem::path& path, bool vr) {
  LUM_INFO("load project file: {}", path.string());
  if (!has_ron_extension(path)) return fail("project file must have `ron` file extension");
  const std::string text = LUM_TRY_CTX(read_text_file(path), std::string(load_failed));
  Project p = LUM_TRY_CTX(parse_project(text), std::string(load_failed));
  LUM_TRY_CTX(validate_project(p), fmt::format("invalid project file: {}", path.string()));
  // vr sets cubemap after validation, overriding whatever the file gave.
  if (vr) p.output.cubemap = true;
  return p;
}

Project single_shader_project(std::string shader, bool vr) {
  Project p;
  ChainConfig chain;
  chain.id = "output";
  LayerConfig layer;
  layer.fx = std::move(shader);
  chain.layers.push_back(std::move(layer));
  p.chains.push_back(std::move(chain));
  // The output names the chain built above by the same id.
  p.output = ChainOutput{.id = "output", .cubemap = vr};
  return p;
}

}  // namespace lum
