/*
 * Small file helpers for the shader code: whole-file replacement, exclusive creation,
 * UTF-8-checked reading and extension normalisation.
 */
#include "src/asset/shader_files.hpp"

#include <fcntl.h>

#include <cerrno>
#include <system_error>

#include "src/util/fd.hpp"
#include "src/util/regular_file.hpp"
#include "src/util/replace_file.hpp"
#include "src/util/text_decode.hpp"

namespace lum::asset {

Status write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  return replace_file(path, bytes);
}

Status write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  auto system_failure = [](int err) { return fail(std::error_code(err, std::generic_category()).message()); };
  // O_EXCL makes the call fail if the path already exists, so any file removed below is one this
  // call created.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!fd) return system_failure(errno);
  Status written = write_all(fd.get(), bytes.data(), bytes.size());
  // release hands the descriptor to close, so a close error can be reported and the Fd does not
  // close it a second time.
  if (written && ::close(fd.release()) != 0) written = system_failure(errno);
  if (!written) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  return written;
}

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
  std::string out = LUM_TRY(read_regular_file(path));
  if (!is_valid_utf8(out)) return fail("stream did not contain valid UTF-8");
  return out;
}

// Example: "Shader.RON" gives "ron", and a path without an extension gives an empty string. Only
// ASCII letters are lowercased.
std::string lower_extension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

}  // namespace lum::asset
