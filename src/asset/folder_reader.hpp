#pragma once
// Reading a shader folder (shader.ron plus .frag pass files) back into a shader record.
#include <filesystem>

#include "src/util/error.hpp"
#include "vitrine/model.hpp"
#include "vitrine/shader_cfg.hpp"

namespace lum::asset {

// The description of a folder, read through the byte-order-mark decoder.
Result<vitrine::ShaderCfg> load_shader_cfg(const std::filesystem::path& shader_ron);

// With `log_pass_files`, logs "reading pass file <path>" for every pass file read. Every
// pass that shader.ron declares needs a file of its own.
Result<vitrine::Shader> read_shader_folder(const std::filesystem::path& folder, bool log_pass_files);

// Line ends become "\n"; white space at both ends goes.
std::string normalize_description(std::string_view text);

}  // namespace lum::asset
