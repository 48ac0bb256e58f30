/*
 * Builds the GL programs of one pass, taking a path by the form of its code. GLSL code has its
 * PARAM lines rewritten and gets a header from the pass type and inputs, plus type-specific
 * footers. It is then compiled for the main program and again for the optional equi and VR
 * variants. SPIR-V code is base64-decoded and disassembled to find its entry points and uniform
 * locations, validated, and linked with the built-in vertex module; its params come from the pass
 * record instead. pass_code_to_program wraps both paths' errors in one context.
 */
#include "src/vfx/pass_program.hpp"

#include <algorithm>
#include <cstring>

#include "src/util/log.hpp"
#include "src/vfx/base64.hpp"
#include "src/vfx/compile.hpp"
#include "src/vfx/spirv.hpp"

namespace lum::vfx {
namespace {
constexpr std::string_view log_target = "lumatrope::vfx::effect_pass";

namespace gl = platform::gl;

Result<PassPrograms> load_glsl(std::string_view shader_name, const PassRecord& pass, std::string_view common,
                               const PassProgramOptions& options) {
  LUM_INFO("load pass {} of GLSL shader: {}", pass.name, shader_name);
  // A malformed PARAM line fails with the expected line form as its context.
  ParamLines lines = LUM_TRY_CTX(parse_param_lines(pass.code), std::string(param_line_form));
  const std::string header = LUM_TRY(assemble_header(pass.type, pass.inputs));
  // The footers are chosen from the rewritten code, not the original.
  const PassFooters footers = pass_footers(pass.type, lines.code, options.output_cubemap, options.alpha);

  const CompileContext ctx{std::string(shader_name), pass.name, header, std::string(common), lines.code,
                           options.diagnostics};
  // main.source is the assembled source after any reserved-word retry, and the variants below
  // reuse it.
  CompiledProgram main =
      LUM_TRY(compile_with_reserved_word_retry(ctx, assemble_source(header, common, lines.code), footers.main));
  PassPrograms out;
  // The equi and vr programs start from the main program's source, renamed word included.
  if (footers.equi)
    out.m_main_equi_program = LUM_TRY(compile_with_reserved_word_retry(ctx, main.source, *footers.equi)).program;
  if (footers.vr)
    out.m_main_vr_program = LUM_TRY(compile_with_reserved_word_retry(ctx, main.source, *footers.vr)).program;
  // Moved only after both variants have compiled from main.source.
  out.m_main_program = std::move(main.program);
  out.params = std::move(lines.params);
  return out;
}

Result<PassPrograms> load_spirv(std::string_view shader_name, const PassRecord& pass,
                                const PassProgramOptions& options) {
  LUM_INFO("load pass {} of SPIR-V shader: {}", pass.name, shader_name);
  // substr(7) skips "base64:"; is_spirv_code has already guaranteed at least 7 bytes.
  const std::vector<std::byte> module = LUM_TRY(decode_base64(std::string_view(pass.code).substr(7)));
  const std::string listing = LUM_TRY_CTX(disassemble_spirv(module), "can't determine SPIR-V entry points");
  const SpirvListing found = parse_spirv_listing(listing);
  {
    // Shadows the outer log_target in this block, so the entry-point message logs under the
    // load_spirv target.
    constexpr std::string_view log_target = "lumatrope::vfx::effect_pass::load_spirv";
    LUM_INFO("load entry point: {}", spirv_entry_point);
  }
  // The module must export spirv_entry_point as a fragment entry point before it is validated.
  if (std::find(found.fragment_entry_points.begin(), found.fragment_entry_points.end(), spirv_entry_point) ==
      found.fragment_entry_points.end())
    return failf("missing entry point: {}", spirv_entry_point);
  LUM_TRY(validate_spirv(module));

  // Dividing by 4 rounds down; any bytes past the last whole word are not copied.
  std::vector<uint32_t> words(module.size() / 4);
  // Copying into a uint32_t vector gives the word alignment that the byte buffer does not promise.
  std::memcpy(words.data(), module.data(), words.size() * 4);
  auto program = gl::Program::from_spirv(builtin_vertex_module(), "main", words, std::string(spirv_entry_point), true);
  if (!program) return fail(program.error().describe());
  // The uniform locations read from the disassembly name the linked program's uniforms.
  std::vector<std::pair<std::string, GLint>> names(found.uniform_locations.begin(), found.uniform_locations.end());
  program->name_uniforms(names);

  PassPrograms out;
  out.m_main_program = std::move(*program);
  for (const auto& [name, value] : pass.params) out.params.push_back({name, value});  // map order: by name
  // Only image passes take the shader's VR flag.
  out.spirv_vr = pass.type == PassType::Image && options.flag_vr;
  // Any output_cubemap value, true or false, sets this, because only the output chain's last image
  // pass carries one.
  out.spirv_output = options.output_cubemap.has_value();
  return out;
}

}  // namespace

// "base64:" alone has 7 bytes and already counts as SPIR-V.
bool is_spirv_code(std::string_view code) { return code.size() > 6 && code.starts_with("base64:"); }

Result<PassPrograms> pass_code_to_program(std::string_view shader_name, const PassRecord& pass,
                                          std::string_view common, const PassProgramOptions& options) {
  auto r = is_spirv_code(pass.code) ? load_spirv(shader_name, pass, options)
                                    : load_glsl(shader_name, pass, common, options);
  return with_context(std::move(r), fmt::format("pass_code_to_program: {} {}", shader_name, pass.name));
}

}  // namespace lum::vfx
