#pragma once
// Unpacking a shader record into an editable shader folder:
// "<out_dir>/<id>-<snake name>/" with shader.ron and one .frag file per pass.
#include <filesystem>
#include <string_view>

#include "src/util/error.hpp"
#include "vitrine/model.hpp"

namespace lum::asset {

// A name that becomes one file name, followed by `extension` (".frag"): no path
// separator or NUL, not empty, "." or "..", and with the extension at most 255 bytes.
Status check_file_name(std::string_view name, std::string_view what, std::string_view extension = {});
// An id that came from outside (a download or an exported record): ASCII letters and
// digits, or "-1", the id of a shader that the service does not have yet.
Status check_outside_id(std::string_view id);

// "<id>-<snake name>", the name of a shader folder and the stem of a package file.
std::string shader_file_stem(const vitrine::Shader& shader);

// What extraction refuses (ids and pass names that are no plain file names, two passes
// of one name, parameters that are not finite, records that do not convert), checked
// without writing anything.
Status check_extractable(const vitrine::Shader& shader);

// Writes the shader folder. Every name is checked and the record converted before
// anything on disk changes. The files are written into a staging folder beside it first,
// so a failure leaves neither a new folder nor a changed old one behind; with
// `overwrite` the old shader.ron and .frag files of an existing folder are then
// replaced, and other files stay.
Status extract_shader(vitrine::Shader shader, const std::filesystem::path& out_dir, bool overwrite);

}  // namespace lum::asset
