#include "src/platform/icon.hpp"

namespace lum::platform {
namespace {

constexpr uint8_t clamp_byte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// A lens of light on a night-blue ground: a ring whose colour turns with the position
// around it, and a warm core.
constexpr IconPixels draw_icon() {
  IconPixels px{};
  for (int y = 0; y < icon_size; ++y) {
    for (int x = 0; x < icon_size; ++x) {
      // Twice the offset from the centre, so the centre falls between pixels.
      const int dx = 2 * x + 1 - icon_size, dy = 2 * y + 1 - icon_size;
      const int d2 = dx * dx + dy * dy;  // squared distance, in half pixels
      int r = 14, g = 16, b = 40;
      if (d2 >= 20 * 20 && d2 <= 28 * 28) {
        r = 128 + 4 * dx;
        g = 128 + 4 * dy;
        b = 128 - 2 * (dx + dy);
      } else if (d2 <= 10 * 10) {
        const int fall = d2 / 2;
        r = 255;
        g = 230 - fall;
        b = 150 - fall;
      }
      const int i = (y * icon_size + x) * 3;
      px[i] = clamp_byte(r);
      px[i + 1] = clamp_byte(g);
      px[i + 2] = clamp_byte(b);
    }
  }
  return px;
}

constexpr IconPixels icon = draw_icon();

}  // namespace

const IconPixels& icon_pixels() { return icon; }

}  // namespace lum::platform
