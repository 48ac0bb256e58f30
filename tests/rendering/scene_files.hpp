#pragma once
// Small image files for scene tests.
#include <stb_image_write.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace lum::test {

using Rgba8 = std::array<uint8_t, 4>;

// A PNG whose rows (top first) each have one colour.
inline void write_png_rows(const std::filesystem::path& path, int width, const std::vector<Rgba8>& rows) {
  std::vector<uint8_t> pixels;
  for (const Rgba8& row : rows)
    for (int x = 0; x < width; ++x) pixels.insert(pixels.end(), row.begin(), row.end());
  std::filesystem::create_directories(path.parent_path());
  stbi_write_png(path.c_str(), width, static_cast<int>(rows.size()), 4, pixels.data(), width * 4);
}

inline void write_png(const std::filesystem::path& path, int size, Rgba8 colour) {
  write_png_rows(path, size, std::vector<Rgba8>(static_cast<size_t>(size), colour));
}

}  // namespace lum::test
