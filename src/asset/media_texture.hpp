#pragma once
// Media files as textures: images decoded by content into RGBA8, cube maps from six face
// images, and volume textures from the service's ".bin" files.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/platform/gl/texture_2d.hpp"
#include "src/platform/gl/texture_3d.hpp"
#include "src/platform/gl/texture_cube.hpp"
#include "src/util/error.hpp"

namespace lum::asset {

namespace gl = platform::gl;

// 8-bit RGBA, rows one after another (4 * width bytes each); the first row lands at
// texture coordinate v = 0.
struct DecodedImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<std::byte> pixels;
};

// Largest width or height decode_image accepts; checked before any pixel is decoded.
inline constexpr uint32_t max_image_extent = 16384;

// Recognises the format from the data (PNG, JPEG and the other formats the decoder
// knows). With `vflip` the file's bottom row comes first.
Result<DecodedImage> decode_image(std::span<const std::byte> bytes, bool vflip);

// A single-level RGBA8 texture of the image.
Result<gl::Texture2D> texture_from_image(const DecodedImage& image);

// The six faces in GL's order, with the file-name suffixes that name them.
struct CubeFaceEntry {
  gl::CubeFace face;
  std::string_view name;  // as printed in messages
  std::span<const std::string_view> suffixes;
};
std::span<const CubeFaceEntry> cube_face_table();

// The service's face files: face 0 is `media_name`, face i is "<stem>_i.<rest>".
// Nothing for a name without a ".".
std::optional<std::array<std::string, 6>> cubemap_face_names(std::string_view media_name);

// Gives the image of face i (0-5, table order); called once per face, in order.
using FaceSource = std::function<Result<DecodedImage>(size_t face)>;

// A single-level RGBA8 cube map. With `vflip` the +Y and -Y images trade places.
Result<gl::TextureCube> build_cubemap(const FaceSource& faces, bool vflip);

// The header of a volume file (20 bytes, then the voxels): a known format, each extent
// from 1 to `extent_limit`, and exactly as many voxel bytes as it says. Needs no GL.
struct VolumeHeader {
  uint32_t width = 0, height = 0, depth = 0;
  uint8_t channels = 0;  // 1 to 4
  bool f32 = false;      // 32-bit float components, else 8-bit unsigned normalized
};
Result<VolumeHeader> read_volume_header(std::span<const std::byte> bytes, uint32_t extent_limit);

// A 3D texture from a volume file (20-byte header, then the voxels), with its full
// mipmap chain generated.
Result<gl::Texture3D> load_volume(std::span<const std::byte> bytes);

}  // namespace lum::asset
