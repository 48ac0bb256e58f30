#pragma once
#include "vitrine/model.hpp"

namespace lum::vitrine {

// The service's seven flags derived from the passes: all seven entries, set or not.
ShaderFlags compute_flags(const Shader& shader);

}  // namespace lum::vitrine
