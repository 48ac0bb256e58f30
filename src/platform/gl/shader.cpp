/*
 * Turns GLSL text or a SPIR-V module into one compiled shader stage, returning either a Shader
 * that owns the GL object or the reason it failed. Both paths create the shader into a Handle
 * first, so on failure the object is given back when the Handle goes out of scope. info_log
 * supplies the driver's message in either case.
 */
#include "src/platform/gl/shader.hpp"

#include "src/platform/gl/capabilities.hpp"

namespace lum::platform::gl {
namespace {
GLenum to_gl(ShaderStage s) { return s == ShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER; }

std::string info_log(GLuint shader) {
  GLint len = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &len);
  // The reported length counts the terminating NUL, so a length of 12 yields 11 characters once
  // the trailing zeros are trimmed; a zero or negative length gives an empty string.
  std::string log(static_cast<size_t>(len > 0 ? len : 0), '\0');
  if (len > 0) glGetShaderInfoLog(shader, len, nullptr, log.data());
  while (!log.empty() && log.back() == '\0') log.pop_back();
  return log;
}
}  // namespace

bool spirv_supported() { return context_version() >= 46 || has_extension("GL_ARB_gl_spirv"); }

std::expected<Shader, std::string> Shader::compile(ShaderStage stage, std::string_view source) {
  Handle<delete_shader> h(glCreateShader(to_gl(stage)));
  const GLchar* text = source.data();
  const GLint len = static_cast<GLint>(source.size());
  glShaderSource(h.id(), 1, &text, &len);
  glCompileShader(h.id());
  GLint ok = GL_FALSE;
  glGetShaderiv(h.id(), GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) return std::unexpected(info_log(h.id()));
  Shader s;
  s.handle_ = std::move(h);
  s.stage_ = stage;
  return s;
}

std::expected<Shader, std::string> Shader::specialize(ShaderStage stage, std::span<const uint32_t> module,
                                                      const std::string& entry_point) {
  if (!spirv_supported()) return std::unexpected(std::string("SPIR-V shaders are not supported (GL_ARB_gl_spirv)"));
  if (module.empty()) return std::unexpected(std::string("empty SPIR-V module"));
  Handle<delete_shader> h(glCreateShader(to_gl(stage)));
  const GLuint id = h.id();
  // The size is in bytes, so a module of 100 words is passed as 400.
  glShaderBinary(1, &id, GL_SHADER_BINARY_FORMAT_SPIR_V_ARB, module.data(),
                 static_cast<GLsizei>(module.size_bytes()));
  glSpecializeShaderARB(id, entry_point.c_str(), 0, nullptr, nullptr);
  GLint ok = GL_FALSE;
  glGetShaderiv(id, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    std::string log = info_log(id);
    // A failed specialisation may leave the log empty, in which case a message naming the entry
    // point is returned instead.
    return std::unexpected(log.empty() ? "SPIR-V specialisation of `" + entry_point + "` failed" : log);
  }
  Shader s;
  s.handle_ = std::move(h);
  s.stage_ = stage;
  return s;
}

}  // namespace lum::platform::gl
