#pragma once
// A linked vertex + fragment program with a cache of its uniforms (filled at link time)
// and setters by name and by location.
#include <epoxy/gl.h>

#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "src/platform/gl/handle.hpp"
#include "src/platform/gl/shader.hpp"
#include "src/platform/gl/uniform.hpp"
#include "src/util/error.hpp"

namespace lum::platform::gl {

// Why a program could not be made; callers tell the fragment stage's and the linker's
// logs (user code) apart from the rest.
struct ProgramError {
  enum class Kind { VertexCompile, FragmentCompile, Link, Unsupported };
  Kind kind = Kind::Link;
  std::string log;
  std::string describe() const;
};

template <class T>
using ProgramResult = std::expected<T, ProgramError>;

class Program {
 public:
  Program() = default;

  // `outputs_srgb`: the fragment stage writes sRGB-encoded colour, so no conversion is
  // wanted when drawing into an sRGB-capable framebuffer.
  static ProgramResult<Program> from_glsl(std::string_view vertex_source, std::string_view fragment_source,
                                          bool outputs_srgb = false);
  static ProgramResult<Program> from_spirv(std::span<const uint32_t> vertex_module, const std::string& vertex_entry,
                                           std::span<const uint32_t> fragment_module,
                                           const std::string& fragment_entry, bool outputs_srgb);

  bool created() const { return handle_.created(); }
  GLuint id() const { return handle_.id(); }
  bool outputs_srgb() const { return outputs_srgb_; }

  // Declared (active) uniforms; null when the program has none of that name or location.
  const UniformInfo* uniform(std::string_view name) const;
  const UniformInfo* uniform_at(GLint location) const;
  // Names for uniforms the driver reports without one (SPIR-V modules on some drivers):
  // each name is entered for the uniform at its location.
  void name_uniforms(std::span<const std::pair<std::string, GLint>> names);

  // Plain values. A name or location the program does not declare is ignored; a value
  // of another type than the declaration is an error. Textures go through `apply`.
  // (The values live in GL's program object, so these are const here.)
  Status set(std::string_view name, const UniformValue& value) const;
  Status set_at(GLint location, const UniformValue& value) const;

  // Sets a whole list for one draw: textures are bound to units 0, 1, ... in list order,
  // and every sampler the list leaves out gets a unit of its own with nothing bound, so
  // samplers of different kinds never share a unit.
  Status apply(std::span<const NamedUniform> uniforms) const;
  Status apply(std::span<const LocatedUniform> uniforms) const;

  // Makes the program current for drawing.
  void use() const;
  GLuint release() { return handle_.release(); }

 private:
  static ProgramResult<Program> link(const Shader& vertex, const Shader& fragment, bool outputs_srgb);
  void load_uniforms();
  Status set_value(std::string_view what, const UniformInfo& info, const UniformValue& value) const;
  // Binds the textures to units 0.. and parks every other sampler on a unit of its own.
  Status bind_textures(std::span<const std::pair<const UniformInfo*, TextureRef>> textures,
                       std::span<const std::string_view> names) const;

  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  Handle<delete_program> handle_;
  bool outputs_srgb_ = false;
  std::unordered_map<std::string, UniformInfo, NameHash, std::equal_to<>> by_name_;
  std::map<GLint, UniformInfo> by_location_;
};

}  // namespace lum::platform::gl
