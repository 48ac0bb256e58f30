/*
 * Downloads media files into the cache and validates them before they are kept. fetch_asset checks
 * the name, then hands cached_fetch a download step. That step fetches the bytes from the service
 * and runs check_media_decodes on them, so an undecodable download fails instead of being stored.
 * Volumes are checked by parsing their header against their size. Images are checked by a full
 * decode to RGBA under the same size limits as decode_image.
 */
#include "src/asset/media.hpp"

#include <stb/stb_image.h>

#include <cstdint>
#include <cstring>

#include "src/asset/cache.hpp"
#include "src/asset/media_texture.hpp"
#include "src/util/log.hpp"
#include "vitrine/api.hpp"
#include "vitrine/ids.hpp"

namespace lum::asset {
namespace {

constexpr std::string_view log_target = "lumatrope::asset::manager";

// The same reading as the texture loader's, so that no file is cached that it refuses.
Status check_volume(std::string_view bytes) {
  // Passing UINT32_MAX as the extent limit lets the check run without a GL context, since the
  // header reader needs none.
  LUM_TRY(read_volume_header(std::as_bytes(std::span(bytes.data(), bytes.size())), UINT32_MAX));
  return {};
}

Status check_image(std::string_view bytes) {
  // The decoder takes an int length, so anything beyond INT32_MAX bytes is refused before the
  // cast.
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return fail("image file too large");
  auto data = reinterpret_cast<const stbi_uc*>(bytes.data());
  int len = static_cast<int>(bytes.size());
  int w = 0, h = 0, n = 0;
  if (!stbi_info_from_memory(data, len, &w, &h, &n)) return failf("image could not be decoded: {}", stbi_failure_reason());
  // The texture loader's bounds, checked before decoding.
  if (w <= 0 || h <= 0 || static_cast<std::uint32_t>(w) > max_image_extent ||
      static_cast<std::uint32_t>(h) > max_image_extent)
    return failf("image size {}x{} outside 1..{}", w, h, max_image_extent);
  // A full decode to four channels catches files whose header reads but whose data is broken. The
  // pixels are freed at once.
  stbi_uc* pixels = stbi_load_from_memory(data, len, &w, &h, &n, 4);
  if (!pixels) return failf("image could not be decoded: {}", stbi_failure_reason());
  stbi_image_free(pixels);
  return {};
}

}  // namespace

Status check_media_decodes(std::string_view media_name, std::string_view bytes) {
  // Only the ".bin" suffix selects the volume check; every other name is treated as an image.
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
