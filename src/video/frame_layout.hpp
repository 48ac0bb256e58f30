#pragma once
// The byte layouts a frame may be handed to the recorder in. ffmpeg always receives
// rgb24; four-byte frames (as the GL reads them back fastest) lose their fourth byte in
// the writer thread, off the thread that renders.
#include <cstddef>
#include <cstdint>
#include <span>

namespace lum::video {

enum class FrameLayout : std::uint8_t { Rgb, Rgba, Bgra };

constexpr std::size_t bytes_per_pixel(FrameLayout layout) { return layout == FrameLayout::Rgb ? 3 : 4; }

// Four-byte pixels (Rgba or Bgra) as R, G, B triples: `out` holds in.size() / 4 * 3 bytes.
void pack_rgb(std::span<const std::uint8_t> in, FrameLayout layout, std::span<std::uint8_t> out);

}  // namespace lum::video
