#pragma once
// Uniform values as the object layer takes them: by name or by location.
#include <epoxy/gl.h>

#include <array>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "src/platform/gl/sampler.hpp"
#include "src/platform/gl/texture.hpp"

namespace lum::platform::gl {

using Vec2 = std::array<float, 2>;
using Vec3 = std::array<float, 3>;
using Vec4 = std::array<float, 4>;
// A float array uniform (float x[N]); distinct from vec4 even with four entries.
struct FloatArray {
  std::vector<float> values;
};
// A texture for a sampler uniform; without a sampler the texture's own parameters apply.
struct TextureRef {
  const Texture* texture = nullptr;
  const Sampler* sampler = nullptr;
};

using UniformValue = std::variant<float, int, bool, Vec2, Vec3, Vec4, FloatArray, TextureRef>;

struct NamedUniform {
  std::string_view name;  // must outlive the call that applies it
  UniformValue value;
};
struct LocatedUniform {
  GLint location;
  UniformValue value;
};

// What a linked program declares: location, GL type and array size.
struct UniformInfo {
  GLint location = -1;
  GLenum type = 0;
  GLint array_size = 1;
};

// GLSL name of a uniform type, for messages ("vec3", "sampler2D").
std::string_view glsl_type_name(GLenum type);
// Name of what a value carries, for messages.
std::string_view value_type_name(const UniformValue& v);

}  // namespace lum::platform::gl
