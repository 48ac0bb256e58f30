#pragma once
// Compiling the assembled fragment source of one program of a pass: the version line,
// the fallback over GLSL versions, one retry after renaming a reserved word, and
// diagnostics on stderr that point into the right segment and line.
#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>

#include "src/platform/gl/program.hpp"
#include "src/util/error.hpp"

namespace lum::vfx {

namespace gl = platform::gl;

// Tried from the end: 430 first, 330 last.
inline constexpr std::array<int, 5> glsl_versions = {330, 400, 410, 420, 430};

// The vertex stage of every pass program: the quad's position, flipped in y when
// internal_vflip is set.
extern const std::string_view fixed_vertex_shader;

// Fixed for all programs of one pass; the segment texts are those before any
// reserved-word replacement.
struct CompileContext {
  std::string shader_name;
  std::string pass_name;
  std::string header;     // segment 0
  std::string common;     // segment 1
  std::string pass_code;  // segment 2, after the PARAM rewrite
  std::FILE* diagnostics = stderr;
};

struct ReservedWord {
  std::string word;
  std::string replacement;
};
using CompileOutcome = std::variant<gl::Program, ReservedWord>;

Result<CompileOutcome> compile_pass_program(const CompileContext& ctx, std::string_view source,
                                            std::string_view footer);

struct CompiledProgram {
  gl::Program program;
  std::string source;  // as finally compiled
};
Result<CompiledProgram> compile_with_reserved_word_retry(const CompileContext& ctx, std::string source,
                                                         std::string_view footer);

}  // namespace lum::vfx
