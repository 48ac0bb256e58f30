#include "src/asset/media.hpp"

#include <stb/stb_image.h>

#include <cstdint>
#include <cstring>

#include "src/asset/cache.hpp"
#include "src/util/log.hpp"
#include "vitrine/api.hpp"
#include "vitrine/ids.hpp"

namespace lum::asset {
namespace {

constexpr std::string_view log_target = "lumatrope::asset::manager";

// Pictures larger than this are refused before decoding.
constexpr std::uint64_t max_pixels = std::uint64_t{1} << 28;

template <class T>
T read_le(std::string_view b, std::size_t at) {
  T v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return v;
}

Status check_volume(std::string_view bytes) {
  if (bytes.size() < 20) return fail("failed to fill whole buffer");
  std::uint64_t w = read_le<std::uint32_t>(bytes, 4), h = read_le<std::uint32_t>(bytes, 8),
                d = read_le<std::uint32_t>(bytes, 12);
  unsigned channels = static_cast<unsigned char>(bytes[16]);
  unsigned format = read_le<std::uint16_t>(bytes, 18);
  if (channels < 1 || channels > 4 || (format != 0 && format != 10))
    return failf("invalid volume format. bin_num_channels: {}, bin_format: {}", channels, format);
  std::uint64_t voxel = channels * (format == 10 ? 4u : 1u);
  if (w == 0 || h == 0 || d == 0 || w * h > max_pixels || w * h * d > max_pixels ||
      bytes.size() - 20 < w * h * d * voxel)
    return fail("volume data is shorter than its header says");
  return {};
}

Status check_image(std::string_view bytes) {
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return fail("image file too large");
  auto data = reinterpret_cast<const stbi_uc*>(bytes.data());
  int len = static_cast<int>(bytes.size());
  int w = 0, h = 0, n = 0;
  if (!stbi_info_from_memory(data, len, &w, &h, &n)) return failf("image could not be decoded: {}", stbi_failure_reason());
  if (static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > max_pixels)
    return failf("image of {}x{} pixels is too large", w, h);
  stbi_uc* pixels = stbi_load_from_memory(data, len, &w, &h, &n, 4);
  if (!pixels) return failf("image could not be decoded: {}", stbi_failure_reason());
  stbi_image_free(pixels);
  return {};
}

}  // namespace

Status check_media_decodes(std::string_view media_name, std::string_view bytes) {
  if (media_name.ends_with(".bin")) return check_volume(bytes);
  return check_image(bytes);
}

Result<std::string> fetch_asset(const std::filesystem::path& cache_folder, std::string_view media_name) {
  LUM_TRY_CTX(vitrine::check_media_name(media_name), fmt::format("fetch_asset({})", media_name));
  return cached_fetch(cache_folder, media_name, false, [&]() -> Result<std::string> {
    LUM_INFO("fetching asset: {}", media_name);
    auto bytes = LUM_TRY(vitrine::fetch_media(media_name));
    // Only a medium that decodes is kept; a broken download would stay broken forever.
    LUM_TRY_CTX(check_media_decodes(media_name, bytes), fmt::format("fetch_asset({})", media_name));
    return bytes;
  });
}

}  // namespace lum::asset
