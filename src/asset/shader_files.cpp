#include "src/asset/shader_files.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "src/util/fd.hpp"
#include "src/util/replace_file.hpp"
#include "src/util/text_decode.hpp"

namespace lum::asset {

namespace {
Error system_error(int err) { return Error(std::strerror(err)); }
}  // namespace

Status write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  return replace_file(path, bytes);
}

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
  int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (raw < 0) return std::unexpected(system_error(errno));
  Fd fd(raw);
  std::string out;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error(errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  if (!is_valid_utf8(out)) return fail("stream did not contain valid UTF-8");
  return out;
}

std::string lower_extension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

}  // namespace lum::asset
