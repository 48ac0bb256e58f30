/*
 * Turns GL uniform type enums and UniformValue alternatives into short names for messages, so that
 * a mismatch between what a program declares and what a value carries can be reported in words.
 */
#include "src/platform/gl/uniform.hpp"

namespace lum::platform::gl {

std::string_view glsl_type_name(GLenum type) {
  switch (type) {
    case GL_FLOAT: return "float";
    case GL_FLOAT_VEC2: return "vec2";
    case GL_FLOAT_VEC3: return "vec3";
    case GL_FLOAT_VEC4: return "vec4";
    case GL_INT: return "int";
    case GL_INT_VEC2: return "ivec2";
    case GL_INT_VEC3: return "ivec3";
    case GL_INT_VEC4: return "ivec4";
    case GL_UNSIGNED_INT: return "uint";
    case GL_BOOL: return "bool";
    case GL_FLOAT_MAT2: return "mat2";
    case GL_FLOAT_MAT3: return "mat3";
    case GL_FLOAT_MAT4: return "mat4";
    case GL_SAMPLER_2D: return "sampler2D";
    case GL_SAMPLER_CUBE: return "samplerCube";
    case GL_SAMPLER_3D: return "sampler3D";
    default: return "another type";
  }
}

std::string_view value_type_name(const UniformValue& v) {
  // Indexed by the variant's alternative, so the order must follow UniformValue exactly: index 0
  // is float, 6 is FloatArray and 7 is TextureRef.
  static constexpr std::string_view names[] = {"float", "int", "bool", "vec2", "vec3", "vec4", "a float array",
                                               "a texture"};
  return names[v.index()];
}

}  // namespace lum::platform::gl
