#pragma once
// What one input slot of a chain is bound to, and the size a chain renders at.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace lum::vfx {

// Kinds in project-file order; the numbers are part of the format.
enum class ChainInputKind : uint8_t { Video = 0, Chain = 1, Image = 2, Cubemap = 3 };

struct ChainInputSource {
  ChainInputKind kind = ChainInputKind::Image;
  // Into the scene's video inputs, chains, image textures or cubemap textures.
  uint32_t index = 0;
  // Chain sources only: read the chain's cubemap target instead of its 2D one.
  bool cubemap = false;
  // The id the chain's input reference named, for messages.
  std::string id;
  bool operator==(const ChainInputSource&) const = default;
};

using ChainInputs = std::array<std::optional<ChainInputSource>, 4>;

struct ChainSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const ChainSize&) const = default;
};

// The output size times the chain's scale (1 when absent) times the shader scale,
// rounded half up, saturated to 32 bits (NaN and negatives give 0), odd sides raised
// to the next even number.
ChainSize chain_resolution(uint32_t output_width, uint32_t output_height, std::optional<float> scale,
                           float shader_scale);

}  // namespace lum::vfx
