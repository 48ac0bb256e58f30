#pragma once
// Small media files made in memory: PNG and JPEG images, volume files.
#include <stb_image_write.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lum::test {

inline void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::byte>*>(context);
  const auto* p = static_cast<const std::byte*>(data);
  out->insert(out->end(), p, p + size);
}

// `pixels`: rows top first, `comp` bytes per pixel.
inline std::vector<std::byte> encode_png(int w, int h, int comp, const std::vector<uint8_t>& pixels) {
  std::vector<std::byte> out;
  stbi_write_png_to_func(append_bytes, &out, w, h, comp, pixels.data(), w * comp);
  return out;
}

inline std::vector<std::byte> encode_jpg(int w, int h, int comp, const std::vector<uint8_t>& pixels) {
  std::vector<std::byte> out;
  stbi_write_jpg_to_func(append_bytes, &out, w, h, comp, pixels.data(), 100);
  return out;
}

// A PNG of w x h pixels of one RGBA colour.
inline std::vector<std::byte> solid_png(int w, int h, std::array<uint8_t, 4> rgba) {
  std::vector<uint8_t> pixels;
  for (int i = 0; i < w * h; ++i) pixels.insert(pixels.end(), rgba.begin(), rgba.end());
  return encode_png(w, h, 4, pixels);
}

// The service's volume layout: a 20-byte little-endian header, then the voxels.
inline std::vector<std::byte> volume_file(uint32_t w, uint32_t h, uint32_t d, uint8_t channels, uint16_t format,
                                          const std::vector<std::byte>& voxels) {
  std::vector<std::byte> out(20 + voxels.size());
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) out[at + k] = std::byte(static_cast<uint8_t>(v >> (8 * k)));
  };
  std::memcpy(out.data(), "BIN\0", 4);
  put32(4, w);
  put32(8, h);
  put32(12, d);
  out[16] = std::byte{channels};
  out[17] = std::byte{0};
  out[18] = std::byte(static_cast<uint8_t>(format));
  out[19] = std::byte(static_cast<uint8_t>(format >> 8));
  if (!voxels.empty()) std::memcpy(out.data() + 20, voxels.data(), voxels.size());
  return out;
}

}  // namespace lum::test
