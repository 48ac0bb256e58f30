#pragma once
// A shader record from a path: a shader folder, a .ron file inside one, or a JSON file.
#include <filesystem>

#include "src/util/error.hpp"
#include "vitrine/model.hpp"

namespace lum::asset {

// `log_pass_files` is handed to the folder reader.
Result<vitrine::Shader> load_shader(const std::filesystem::path& path, bool log_pass_files);

// A JSON shader file read as a stream through the byte-order-mark decoder.
Result<vitrine::Shader> load_json_shader_file(const std::filesystem::path& path);

}  // namespace lum::asset
