/*
 * Gives each test a fresh folder under the system temporary directory that is removed with its
 * contents on destruction. The helpers read and write whole files as bytes, and fixtures_dir
 * resolves the fixture folder.
 */
#include "tests/support/temp_dir.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lum::test {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "lumtest-XXXXXX").string();
  // mkdtemp replaces the X's in place and creates the folder with mode 0700.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& p, std::string_view text) {
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  // An existing file is truncated.
  std::ofstream f(p, std::ios::binary);
  f.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::filesystem::path fixtures_dir() {
  std::filesystem::path p = LUM_FIXTURES_DIR;
  std::error_code ec;
  // canonical resolves links and relative parts; an absent folder gives an empty path.
  if (std::filesystem::is_directory(p, ec)) return std::filesystem::canonical(p);
  return {};
}

}  // namespace lum::test
