/*
 * Turns media bytes into GL textures. Images are decoded with stb_image into RGBA8 rows,
 * optionally flipped, and uploaded as single-level 2D textures. build_cubemap pulls six such
 * images through a FaceSource callback and uploads them as cube faces. For volume files,
 * read_volume_header validates the 20-byte header, then load_volume picks a storage format, widens
 * two- and three-channel data where needed, and uploads with a generated mipmap chain. face_table
 * is the shared ordering that ties face indices, GL faces and printed names together.
 */
#include "src/asset/media_texture.hpp"

#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "src/platform/gl/texture_limits.hpp"

namespace lum::asset {
namespace {

// Name suffixes for each face, one list per face in face_table's order; the lists are reached only
// through cube_face_table.
constexpr std::string_view posx[] = {"posx", "px", "right", "r", "0"};
constexpr std::string_view negx[] = {"negx", "nx", "left", "l", "1"};
constexpr std::string_view posy[] = {"posy", "py", "up", "u", "2", "top"};
constexpr std::string_view negy[] = {"negy", "ny", "down", "d", "3", "bottom"};
constexpr std::string_view posz[] = {"posz", "pz", "front", "f", "4"};
constexpr std::string_view negz[] = {"negz", "nz", "back", "b", "5"};

// Indexed by face number 0-5, the same index build_cubemap passes to the FaceSource.
const CubeFaceEntry face_table[6] = {
    {gl::CubeFace::PositiveX, "PositiveX", posx}, {gl::CubeFace::NegativeX, "NegativeX", negx},
    {gl::CubeFace::PositiveY, "PositiveY", posy}, {gl::CubeFace::NegativeY, "NegativeY", negy},
    {gl::CubeFace::PositiveZ, "PositiveZ", posz}, {gl::CubeFace::NegativeZ, "NegativeZ", negz},
};

// Lets unique_ptr release decoder output through stb_image's own free function.
struct StbFree {
  void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

// stbi_failure_reason may return null, so a fallback text keeps the message well formed.
std::string decoder_error(std::string_view what) {
  const char* reason = stbi_failure_reason();
  return fmt::format("{}: {}", what, reason != nullptr ? reason : "unknown reason");
}

// Little-endian, whatever the host's byte order: the bytes 01 00 00 00 read as 1.
uint32_t read_u32(const std::byte* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Widens voxels of `from` components to `to` components, filling the missing ones the
// way sampling a narrower texture reads them: 0 for green and blue, 1 for alpha.
std::vector<std::byte> widen(std::span<const std::byte> data, size_t from, size_t to, size_t component_size) {
  // Example: 6 bytes of 2-channel 8-bit data give count 3 and 12 output bytes. Each voxel's R and
  // G are copied, B stays 0 from the zero-filled vector, and A is set to 255.
  const size_t count = data.size() / (from * component_size);
  std::vector<std::byte> out(count * to * component_size);
  std::byte one[4] = {};
  if (component_size == 1) {
    one[0] = std::byte{255};
  } else {
    const float f = 1.f;
    std::memcpy(one, &f, 4);
  }
  for (size_t i = 0; i < count; ++i) {
    std::byte* dst = out.data() + i * to * component_size;
    std::memcpy(dst, data.data() + i * from * component_size, from * component_size);
    if (to == 4) std::memcpy(dst + 3 * component_size, one, component_size);
  }
  return out;
}

}  // namespace

Result<DecodedImage> decode_image(std::span<const std::byte> bytes, bool vflip) {
  // stb_image takes an int length, so larger inputs are refused before the cast.
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return fail("image file too large");
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int len = static_cast<int>(bytes.size());
  int w = 0, h = 0, comp = 0;
  if (stbi_info_from_memory(data, len, &w, &h, &comp) == 0) return fail(decoder_error("unknown image format"));
  if (w <= 0 || h <= 0 || static_cast<uint32_t>(w) > max_image_extent || static_cast<uint32_t>(h) > max_image_extent)
    return failf("image size {}x{} outside 1..{}", w, h, max_image_extent);
  // Decoding always asks for 4 components, so comp only reports the file's own count, and every
  // row is width * 4 bytes.
  std::unique_ptr<stbi_uc, StbFree> pixels(stbi_load_from_memory(data, len, &w, &h, &comp, 4));
  if (!pixels) return fail(decoder_error("image decoding failed"));
  DecodedImage image{static_cast<uint32_t>(w), static_cast<uint32_t>(h), {}};
  const size_t row = size_t{image.width} * 4;
  image.pixels.resize(row * image.height);
  const auto* src = reinterpret_cast<const std::byte*>(pixels.get());
  for (uint32_t y = 0; y < image.height; ++y) {
    // With vflip, output row y takes source row height-1-y: for height 3, rows 0, 1 and 2 come
    // from rows 2, 1 and 0.
    const uint32_t from = vflip ? image.height - 1 - y : y;
    std::memcpy(image.pixels.data() + y * row, src + from * row, row);
  }
  return image;
}

Result<gl::Texture2D> texture_from_image(const DecodedImage& image) {
  auto texture = LUM_TRY(gl::Texture2D::create(image.width, image.height, gl::TextureFormat::Rgba8, gl::Mipmaps::One));
  LUM_TRY(texture.upload(0, gl::PixelFormat::Rgba, gl::PixelType::U8, image.pixels));
  return texture;
}

std::span<const CubeFaceEntry> cube_face_table() { return face_table; }

std::optional<std::array<std::string, 6>> cubemap_face_names(std::string_view media_name) {
  // Only the first dot splits the name. "sky.hdr.png" gives stem "sky" and faces "sky_1.hdr.png"
  // to "sky_5.hdr.png", while face 0 keeps the name unchanged.
  const size_t dot = media_name.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view stem = media_name.substr(0, dot), rest = media_name.substr(dot + 1);
  std::array<std::string, 6> names;
  names[0] = std::string(media_name);
  for (size_t i = 1; i < 6; ++i) names[i] = fmt::format("{}_{}.{}", stem, i, rest);
  return names;
}

Result<gl::TextureCube> build_cubemap(const FaceSource& faces, bool vflip) {
  gl::TextureCube cube;
  // Faces are requested strictly in index order, and the first failure returns at once, so later
  // faces are never requested.
  for (size_t i = 0; i < 6; ++i) {
    const DecodedImage image = LUM_TRY(faces(i));
    // Face 0 fixes the cube's size and must be square. Every face, face 0 included, is then
    // compared against that size.
    if (i == 0) {
      if (image.width != image.height)
        return failf("cubemap faces must be squares, not {}x{}", image.width, image.height);
      cube = LUM_TRY(gl::TextureCube::create(image.width, gl::TextureFormat::Rgba8, gl::Mipmaps::One));
    }
    if (image.width != cube.size() || image.height != cube.size())
      return failf("all cubemap faces must have same size, but face {} has different size {}x{}", face_table[i].name,
                   image.width, image.height);
    gl::CubeFace face = face_table[i].face;
    // A flipped image turns the cube upside down, so the top and bottom faces trade places.
    if (vflip && face == gl::CubeFace::PositiveY) face = gl::CubeFace::NegativeY;
    else if (vflip && face == gl::CubeFace::NegativeY) face = gl::CubeFace::PositiveY;
    LUM_TRY(cube.upload_face(face, 0, gl::PixelFormat::Rgba, gl::PixelType::U8, image.pixels));
  }
  return cube;
}

// Bytes 4, 8 and 12 hold width, height and depth, byte 16 holds the channel count, and bytes 18-19
// hold the format, all little-endian; the other header bytes are not read. Format 0 means 8-bit
// components and format 10 means 32-bit floats.
Result<VolumeHeader> read_volume_header(std::span<const std::byte> bytes, uint32_t extent_limit) {
  constexpr size_t header_size = 20;
  // A file shorter than the 20-byte header fails before any field is read.
  if (bytes.size() < header_size) return fail("failed to fill whole buffer");
  const uint32_t width = read_u32(&bytes[4]), height = read_u32(&bytes[8]), depth = read_u32(&bytes[12]);
  const auto channels = static_cast<uint8_t>(bytes[16]);
  const auto format = static_cast<uint16_t>(static_cast<uint16_t>(bytes[18]) | static_cast<uint16_t>(bytes[19]) << 8);
  if (channels < 1 || channels > 4 || (format != 0 && format != 10))
    return failf("invalid volume format. bin_num_channels: {}, bin_format: {}", channels, format);
  LUM_TRY(gl::check_texture_size(width, height, depth, extent_limit));
  const size_t component_size = format == 10 ? 4 : 1;
  // Up to 2^96 voxels of 16 bytes: 128 bits hold any header's product.
  const unsigned __int128 expected =
      static_cast<unsigned __int128>(uint64_t{width} * height) * depth * channels * component_size;
  // Example: 4x4x4 voxels of 2 channels in 8 bits expect 128 voxel bytes, so the file must be
  // exactly 148 bytes. Any extra or missing byte fails.
  const size_t voxels = bytes.size() - header_size;
  if (voxels != expected)
    return failf("volume data of {} bytes does not match its header ({}x{}x{} voxels of {} channels, {} bytes)",
                 voxels, width, height, depth, channels, fmt::to_string(expected));
  return VolumeHeader{width, height, depth, channels, format == 10};
}

Result<gl::Texture3D> load_volume(std::span<const std::byte> bytes) {
  const VolumeHeader header = LUM_TRY(read_volume_header(bytes, gl::max_3d_texture_size()));
  const uint32_t width = header.width, height = header.height, depth = header.depth;
  const uint8_t channels = header.channels;
  const size_t component_size = header.f32 ? 4 : 1;
  // The header check has already confirmed that the data after byte 20 is exactly the voxel count
  // times the voxel size.
  const std::span<const std::byte> voxels = bytes.subspan(20);

  // The GL layer has no two-channel or three-channel float storage; wider storage
  // samples the same values.
  const bool f32 = header.f32;
  std::vector<std::byte> widened;
  std::span<const std::byte> upload = voxels;
  gl::TextureFormat storage = gl::TextureFormat::Rgba8;
  gl::PixelFormat pixels = gl::PixelFormat::Rgba;
  // One channel uploads as red, and three 8-bit channels upload as RGB without widening. Four
  // channels, the default case, upload as they are.
  switch (channels) {
    case 1:
      storage = f32 ? gl::TextureFormat::R32F : gl::TextureFormat::R8;
      pixels = gl::PixelFormat::Red;
      break;
    case 2:
      widened = widen(voxels, 2, 4, component_size);
      upload = widened;
      storage = f32 ? gl::TextureFormat::Rgba32F : gl::TextureFormat::Rgba8;
      break;
    case 3:
      if (f32) {
        widened = widen(voxels, 3, 4, component_size);
        upload = widened;
        storage = gl::TextureFormat::Rgba32F;
      } else {
        storage = gl::TextureFormat::Rgb8;
        pixels = gl::PixelFormat::Rgb;
      }
      break;
    default: storage = f32 ? gl::TextureFormat::Rgba32F : gl::TextureFormat::Rgba8; break;
  }
  // Full mipmap storage is allocated here, and generate_mipmaps fills it only after level 0 is
  // uploaded, because the smaller levels are computed from level 0.
  auto texture = LUM_TRY(gl::Texture3D::create(width, height, depth, storage, gl::Mipmaps::Full));
  LUM_TRY(texture.upload(0, pixels, f32 ? gl::PixelType::F32 : gl::PixelType::U8, upload));
  texture.generate_mipmaps();
  return texture;
}

}  // namespace lum::asset
