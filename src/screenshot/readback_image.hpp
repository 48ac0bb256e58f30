#pragma once
// One frame read back from the GL side: width × height pixels of R, G, B bytes (or four
// bytes a pixel in the order `layout` names), rows from the bottom of the picture
// upwards, no padding between rows.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "src/video/frame_layout.hpp"

namespace lum::screenshot {

struct ReadbackImage {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  video::FrameLayout layout = video::FrameLayout::Rgb;

  std::size_t expected_size() const { return std::size_t{width} * height * video::bytes_per_pixel(layout); }
};

}  // namespace lum::screenshot
