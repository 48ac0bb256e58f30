/*
 * Implements the asset store's lookups and appends over three vectors. Lookups are linear scans
 * that return the first match. Additions append and return the new index, so a caller that finds
 * nothing adds an entry and keeps the returned position.
 */
#include "src/asset/manager.hpp"

#include "src/util/error.hpp"

namespace lum::asset {
namespace {

// Index of the first element for which pred holds, or nothing for an empty list or no match.
template <class List, class Pred>
std::optional<size_t> find_first(const List& list, Pred pred) {
  for (size_t i = 0; i < list.size(); ++i)
    if (pred(list[i])) return i;
  return std::nullopt;
}

// Bounds-checked access that panics with a message such as "texture entry 5 of 3" instead of
// returning.
template <class List>
const auto& at(const List& list, size_t i, std::string_view what) {
  if (i >= list.size()) panic(fmt::format("{} entry {} of {}", what, i, list.size()));
  return list[i];
}

}  // namespace

std::optional<size_t> AssetManager::find_texture(std::string_view path, bool vflip) const {
  return find_first(textures_, [&](const TextureEntry& e) { return e.path == path && e.vflip == vflip; });
}

std::optional<size_t> AssetManager::find_cubemap(std::string_view path) const {
  // vflip is not compared, so one cube map serves every use of its path and keeps the vflip of its
  // first use.
  return find_first(cubemaps_, [&](const CubemapEntry& e) { return e.path == path; });
}

std::optional<size_t> AssetManager::find_volume(std::string_view path) const {
  return find_first(volumes_, [&](const VolumeEntry& e) { return e.path == path; });
}

size_t AssetManager::add_texture(std::string path, bool vflip, platform::gl::Texture2D texture) {
  textures_.push_back({std::move(path), vflip, std::move(texture)});
  return textures_.size() - 1;
}

size_t AssetManager::add_cubemap(std::string path, bool vflip, platform::gl::TextureCube texture) {
  cubemaps_.push_back({std::move(path), vflip, std::move(texture)});
  return cubemaps_.size() - 1;
}

size_t AssetManager::add_volume(std::string path, platform::gl::Texture3D texture) {
  volumes_.push_back({std::move(path), std::move(texture)});
  return volumes_.size() - 1;
}

// The returned reference, unlike the position, does not survive a later add of the same kind,
// since the vector may reallocate.
const TextureEntry& AssetManager::texture(size_t i) const { return at(textures_, i, "texture"); }
const CubemapEntry& AssetManager::cubemap(size_t i) const { return at(cubemaps_, i, "cubemap"); }
const VolumeEntry& AssetManager::volume(size_t i) const { return at(volumes_, i, "volume"); }

}  // namespace lum::asset
