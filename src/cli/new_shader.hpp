#pragma once
// The record that `new` sends to create a shader: fixed values and the given name.
#include <string>

#include "vitrine/model.hpp"

namespace lum::cli {

vitrine::Shader new_shader_template(std::string name);

}  // namespace lum::cli
