/*
 * Compiles one pass's fragment source against a fixed vertex stage, trying GLSL versions from
 * newest to oldest, and turns the driver's error log into diagnostics over the four source
 * segments. When the log names a reserved word used as an identifier, compile_pass_program returns
 * that word instead of failing. compile_with_reserved_word_retry then renames the word throughout
 * the source and compiles once more.
 */
#include "src/vfx/compile.hpp"

#include "src/util/log.hpp"
#include "src/vfx/diagnostics.hpp"
#include "src/vfx/driver_log.hpp"

namespace lum::vfx {
namespace {
constexpr std::string_view log_target = "lumatrope::vfx::effect_pass::load_glsl";

// Segment numbers of the "#line" markers, in the order the files are added.
enum Segment : uint32_t { Header = 0, Common = 1, Pass = 2, Footer = 3 };

Status render_log(const CompileContext& ctx, std::string_view footer, std::string_view log,
                  std::optional<ReservedWord>& reserved) {
  DiagnosticWriter out(ctx.diagnostics);
  // Files are added in Segment order, so out.files() can be indexed by Header, Common, Pass and
  // Footer below.
  out.add_file(ctx.shader_name + " Header", ctx.header);
  out.add_file(ctx.shader_name + " Common", ctx.common);
  out.add_file(ctx.shader_name + " " + ctx.pass_name, ctx.pass_code);
  out.add_file(ctx.shader_name + " Footer", std::string(footer));

  const std::vector<LogError> errors = parse_driver_log(log);
  // A log the parser cannot read is emitted line by line, each line as an error without a code or
  // location, with any CR before the LF stripped.
  if (errors.empty()) {
    std::string_view rest = log;
    while (!rest.empty()) {
      const size_t nl = rest.find('\n');
      std::string_view line = rest.substr(0, nl);
      rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
      if (line.ends_with('\r')) line.remove_suffix(1);
      LUM_TRY(out.emit({Severity::Error, std::nullopt, std::string(line), {}}));
    }
    return {};
  }
  const std::vector<std::string_view> segments = {out.files()[Header].text, out.files()[Common].text,
                                                  out.files()[Pass].text, out.files()[Footer].text};
  for (const LogError& e : errors) {
    Diagnostic d{Severity::Error, e.code, e.message, {}};
    // An error that cannot be located keeps its raw segment and line number in the message
    // instead.
    if (const auto at = locate_log_error(e, segments)) d.labels.push_back({at->segment, at->offset, at->offset});
    if (d.labels.empty()) d.message += fmt::format(" (reported at segment {}, line {})", e.segment, e.line);
    LUM_TRY(out.emit(d));
    // The first error that names a reserved word ends the loop, so later errors are not shown. The
    // replacement is the word prefixed with not_, so x becomes not_x.
    if (auto word = reserved_word_in(e.message)) {
      reserved = ReservedWord{*word, "not_" + *word};
      break;
    }
  }
  return {};
}

void replace_all(std::string& s, std::string_view word, std::string_view with) {
  if (word.empty()) return;
  // The search resumes after the inserted text, so a replacement that contains the word is not
  // matched again: replacing a in the text a b a with not_a next finds the second a at offset 8.
  for (size_t at = s.find(word); at != std::string::npos; at = s.find(word, at + with.size()))
    s.replace(at, word.size(), with);
}

}  // namespace

const std::string_view fixed_vertex_shader =
    "// convert to SPIR-V with: glslangValidator -G shader.vert -o vert.spv\n"
    "\n"
    "#version 430\n"
    "/*\n"
    "#version 330\n"
    "\n"
    "uniform bool internal_vflip;\n"
    "in vec2 position;\n"
    "\n"
    "void main() {\n"
    "\tgl_Position = vec4(position.x, internal_vflip ? -position.y : position.y, 0., 1.);\n"
    "}\n"
    " */\n"
    "\n"
    "layout(location = 0) uniform bool internal_vflip;\n"
    "\n"
    "layout(location = 0) in vec2 position;\n"
    "\n"
    "void main() {\n"
    "\tgl_Position = vec4(position, 0., 1.);\n"
    "\n"
    "\tif(internal_vflip) {\n"
    "\t\tgl_Position.y = -gl_Position.y;\n"
    "\t}\n"
    "}\n";

Result<CompileOutcome> compile_pass_program(const CompileContext& ctx, std::string_view source,
                                            std::string_view footer) {
  gl::ProgramError last;
  // Each version is a fresh attempt on the same source. The first program that builds is returned,
  // and only the last failure, from version 330, is kept.
  for (auto v = glsl_versions.rbegin(); v != glsl_versions.rend(); ++v) {
    const std::string fragment = fmt::format("#version {}\n{}{}", *v, source, footer);
    auto program = gl::Program::from_glsl(fixed_vertex_shader, fragment, false);
    if (program) return CompileOutcome(std::move(*program));
    LUM_DEBUG("pass `{}` of shader `{}` does not compile as GLSL {}", ctx.pass_name, ctx.shader_name, *v);
    last = std::move(program).error();
  }
  using Kind = gl::ProgramError::Kind;
  // Any other error kind is reported whole through describe(), without parsing a log.
  if (last.kind != Kind::FragmentCompile && last.kind != Kind::Link)
    return failf("fragment shader compilation failed for pass `{}` of shader `{}`\nerror: {}", ctx.pass_name,
                 ctx.shader_name, last.describe());
  std::optional<ReservedWord> reserved;
  LUM_TRY(render_log(ctx, footer, last.log, reserved));
  if (reserved) return CompileOutcome(std::move(*reserved));
  return failf("fragment shader compilation failed for pass `{}` of shader `{}`", ctx.pass_name, ctx.shader_name);
}

Result<CompiledProgram> compile_with_reserved_word_retry(const CompileContext& ctx, std::string source,
                                                         std::string_view footer) {
  CompileOutcome first = LUM_TRY(compile_pass_program(ctx, source, footer));
  // The returned source is the one the program was built from, so after a retry it holds the
  // replaced names.
  if (auto* p = std::get_if<gl::Program>(&first)) return CompiledProgram{std::move(*p), std::move(source)};
  const ReservedWord rw = std::get<ReservedWord>(std::move(first));
  LUM_WARN(
      "shader source contains invalid identifier `{}` which is a reserved word. retrying with automatic "
      "replacement `{}`:",
      rw.word, rw.replacement);
  replace_all(source, rw.word, rw.replacement);
  // There is only one retry: a second reserved word, or any other failure, ends with an error.
  CompileOutcome second = LUM_TRY(compile_pass_program(ctx, source, footer));
  if (auto* p = std::get_if<gl::Program>(&second)) {
    LUM_WARN(
        "automatic replacement worked, shader was compiled successfully. but it's better to not use reserved words "
        "for identifiers in shaders!");
    return CompiledProgram{std::move(*p), std::move(source)};
  }
  return fail("automatic replacement failed. try replacing it manually!");
}

}  // namespace lum::vfx
