#pragma once
// A fresh temporary folder, removed with its contents at the end of the test.
#include <filesystem>

namespace lum::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

 private:
  std::filesystem::path path_;
};

// Writes text to a file, creating parent folders.
void write_file(const std::filesystem::path& p, std::string_view text);
std::string read_file(const std::filesystem::path& p);

// The shadertoy fixture folder, or empty when it is not present beside the checkout.
std::filesystem::path fixtures_dir();

}  // namespace lum::test
