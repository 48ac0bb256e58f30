#pragma once
// shader.ron as text: the exact layout we write, and a reader that takes any valid RON of it.
#include <string>
#include <string_view>

#include "src/util/error.hpp"
#include "vitrine/shader_cfg.hpp"

namespace lum::vitrine {

// Header line, CR LF, tabs, no record names, no final line end.
std::string serialize_shader_cfg(const ShaderCfg& cfg);
// Errors read "<line>:<column>: <reason>".
Result<ShaderCfg> deserialize_shader_cfg(std::string_view text);

}  // namespace lum::vitrine
