#pragma once
// The programs of one pass from its code: GLSL completed into full fragment sources and
// compiled, or a SPIR-V module ("base64:...").
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/platform/gl/program.hpp"
#include "src/util/error.hpp"
#include "src/vfx/params.hpp"
#include "src/vfx/source_assembly.hpp"

namespace lum::vfx {

// What the programs are built from of a pass record.
struct PassRecord {
  std::string name;
  PassType type = PassType::Image;
  std::string code;
  std::vector<ChannelInput> inputs;
  std::map<std::string, float> params;  // read for SPIR-V passes only
};

struct PassPrograms {
  platform::gl::Program m_main_program;
  std::optional<platform::gl::Program> m_main_equi_program;  // the scene's output view
  std::optional<platform::gl::Program> m_main_vr_program;    // cube-face rendering of mainVR
  std::vector<PassParam> params;
  // SPIR-V passes draw with m_main_program where the VR / equi program would be used.
  bool spirv_vr = false;
  bool spirv_output = false;
};

struct PassProgramOptions {
  // Present only for the image pass of the last layer of the output chain: whether
  // that output is a cube map.
  std::optional<bool> output_cubemap;
  bool alpha = false;    // the layer keeps the alpha its image pass writes
  bool flag_vr = false;  // the shader's mFlagVR
  std::FILE* diagnostics = stderr;
};

// Code longer than 6 bytes that begins with "base64:" is a SPIR-V pass.
bool is_spirv_code(std::string_view code);

// Errors carry the context "pass_code_to_program: <shader> <pass>".
Result<PassPrograms> pass_code_to_program(std::string_view shader_name, const PassRecord& pass,
                                          std::string_view common, const PassProgramOptions& options);

}  // namespace lum::vfx
