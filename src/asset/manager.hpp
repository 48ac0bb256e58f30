#pragma once
// The run's store of the service's media textures. Entries are only appended, so a
// position found once stays valid for the whole run.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/platform/gl/texture_2d.hpp"
#include "src/platform/gl/texture_3d.hpp"
#include "src/platform/gl/texture_cube.hpp"

namespace lum::asset {

// The still picture the store holds in place of video and webcam inputs.
inline constexpr std::string_view london_media_path =
    "/media/a/8de3a3924cb95bd0e95a443fff0326c869f9d4979cd1d5b6e94e2a01f5be53e9.jpg";

struct TextureEntry {
  std::string path;  // the full media path, "/media/a/..."
  bool vflip = false;
  platform::gl::Texture2D texture;
};
struct CubemapEntry {
  std::string path;
  bool vflip = false;  // the setting of the first use
  platform::gl::TextureCube texture;
};
struct VolumeEntry {
  std::string path;
  platform::gl::Texture3D texture;
};

class AssetManager {
 public:
  // Position of the first entry with this path and vflip.
  std::optional<size_t> find_texture(std::string_view path, bool vflip) const;
  // Position of the first entry with this path, whatever its vflip.
  std::optional<size_t> find_cubemap(std::string_view path) const;
  std::optional<size_t> find_volume(std::string_view path) const;

  // Each gives back the new entry's position.
  size_t add_texture(std::string path, bool vflip, platform::gl::Texture2D texture);
  size_t add_cubemap(std::string path, bool vflip, platform::gl::TextureCube texture);
  size_t add_volume(std::string path, platform::gl::Texture3D texture);

  // Entries by position; a position past the end is a broken invariant.
  const TextureEntry& texture(size_t i) const;
  const CubemapEntry& cubemap(size_t i) const;
  const VolumeEntry& volume(size_t i) const;

  size_t texture_count() const { return textures_.size(); }
  size_t cubemap_count() const { return cubemaps_.size(); }
  size_t volume_count() const { return volumes_.size(); }

 private:
  std::vector<TextureEntry> textures_;
  std::vector<CubemapEntry> cubemaps_;
  std::vector<VolumeEntry> volumes_;
};

}  // namespace lum::asset
