#include "src/video/frame_layout.hpp"

#include <bit>
#include <cstring>

#include "src/util/error.hpp"

namespace lum::video {

void pack_rgb(std::span<const std::uint8_t> in, FrameLayout layout, std::span<std::uint8_t> out) {
  const std::size_t n = in.size() / 4;
  if (layout == FrameLayout::Rgb || out.size() != n * 3) panic("pack_rgb: layout or size");
  const std::uint8_t* s = in.data();
  std::uint8_t* d = out.data();
  const bool bgra = layout == FrameLayout::Bgra;
  std::size_t i = 0;
  static_assert(std::endian::native == std::endian::little, "the word shuffle below reads bytes little-endian");
  // Four bytes at a time, the last pixel apart so no store runs past the end.
  for (; i + 1 < n; ++i, s += 4, d += 3) {
    std::uint32_t p;
    std::memcpy(&p, s, 4);
    if (bgra) p = (p & 0xff00ff00u) | ((p >> 16) & 0xffu) | ((p & 0xffu) << 16);
    std::memcpy(d, &p, 4);  // the fourth byte is overwritten by the next pixel
  }
  for (; i < n; ++i, s += 4, d += 3) {
    d[0] = s[bgra ? 2 : 0];
    d[1] = s[1];
    d[2] = s[bgra ? 0 : 2];
  }
}

}  // namespace lum::video
