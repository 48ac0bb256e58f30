#pragma once
// One shader stage, compiled from GLSL text or specialised from a SPIR-V module.
#include <epoxy/gl.h>

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "src/platform/gl/handle.hpp"

namespace lum::platform::gl {

enum class ShaderStage { Vertex, Fragment };

class Shader {
 public:
  Shader() = default;

  // On failure the driver's info log.
  static std::expected<Shader, std::string> compile(ShaderStage stage, std::string_view source);
  // Needs GL_ARB_gl_spirv (or GL 4.6); on failure the driver's log or a reason.
  static std::expected<Shader, std::string> specialize(ShaderStage stage, std::span<const uint32_t> module,
                                                       const std::string& entry_point);

  bool created() const { return handle_.created(); }
  GLuint id() const { return handle_.id(); }
  ShaderStage stage() const { return stage_; }

 private:
  Handle<delete_shader> handle_;
  ShaderStage stage_ = ShaderStage::Vertex;
};

bool spirv_supported();

}  // namespace lum::platform::gl
