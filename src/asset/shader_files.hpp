#pragma once
// Whole-file reads and writes for shader folders, with the system's reason on failure.
#include <filesystem>
#include <string>
#include <string_view>

#include "src/util/error.hpp"

namespace lum::asset {

// Creates or replaces the file with `bytes`; on failure an existing file keeps its content.
Status write_whole_file(const std::filesystem::path& path, std::string_view bytes);
// Creates the file, which must not exist yet, with `bytes`, under its own name (no
// temporary name that could be longer); on failure no file is left.
Status write_new_file(const std::filesystem::path& path, std::string_view bytes);
// The file's bytes, which must be valid UTF-8 (a byte-order mark stays in the text).
Result<std::string> read_utf8_file(const std::filesystem::path& path);
// The extension without its dot, lower-cased (ASCII); empty when there is none.
std::string lower_extension(const std::filesystem::path& path);

}  // namespace lum::asset
