#pragma once
// The service's media files (textures, cubemap faces, volumes), fetched by name from
// "/media/a/" into the download cache and read from there afterwards.
#include <filesystem>
#include <string>
#include <string_view>

#include "src/util/error.hpp"

namespace lum::asset {

// The file's bytes: from the cache folder, else downloaded ("fetching asset: "), checked
// to decode and then cached. Neither --refetch nor a rebuild downloads a cached file again.
// The name must match [A-Za-z0-9][A-Za-z0-9._-]* without "..".
Result<std::string> fetch_asset(const std::filesystem::path& cache_folder, std::string_view media_name);

// Whether the bytes are a usable medium: a volume (".bin": its 20-byte header, a known
// format and all its voxels) or an image that decodes.
Status check_media_decodes(std::string_view media_name, std::string_view bytes);

}  // namespace lum::asset
