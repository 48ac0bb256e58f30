/*
 * Finds a shader record and loads the media its passes use into the asset manager.
 * resolve_shader_record tries, in order, an existing path, a local shader registered under the
 * parsed id, then the download cache with one forced retry. load_shader_media walks every pass
 * input and loads textures, cubemaps and volumes through fetch_asset, skipping any the manager
 * already holds. Media paths must begin with /media/a/ and their name must pass the media-name
 * check before anything is fetched.
 */
#include "src/asset/instantiate.hpp"

#include "src/asset/cache.hpp"
#include "src/asset/load_path.hpp"
#include "src/asset/media.hpp"
#include "src/asset/media_texture.hpp"
#include "src/asset/shader_id.hpp"
#include "src/util/log.hpp"
#include "vitrine/ids.hpp"

namespace lum::asset {
namespace {
constexpr std::string_view log_target = "lumatrope::asset";

using vitrine::Input;
using vitrine::InputType;

constexpr std::string_view media_prefix = "/media/a/";
constexpr std::string_view cubemap_output_id = "4dX3Rr";

std::span<const std::byte> bytes_of(const std::string& s) { return std::as_bytes(std::span(s.data(), s.size())); }

// The media name of a media path, refused when it could leave the cache folder.
Result<std::string_view> media_name(std::string_view path) {
  if (!path.starts_with(media_prefix)) return failf("media path `{}` does not begin with {}", path, media_prefix);
  const std::string_view name = path.substr(media_prefix.size());
  LUM_TRY_CTX(vitrine::check_media_name(name), fmt::format("media path `{}`", path));
  return name;
}

Status load_texture(AssetManager& assets, const ShaderLoadContext& ctx, std::string_view path, bool vflip) {
  // Textures are looked up by path and vflip together, so one image used both flipped and
  // unflipped is loaded once for each.
  if (assets.find_texture(path, vflip)) return {};
  const std::string_view name = LUM_TRY(media_name(path));
  const std::string bytes = LUM_TRY(fetch_asset(ctx.cache_folder, name));
  const DecodedImage image = LUM_TRY_CTX(decode_image(bytes_of(bytes), vflip), fmt::format("media `{}`", name));
  assets.add_texture(std::string(path), vflip, LUM_TRY(texture_from_image(image)));
  return {};
}

Status load_cubemap(AssetManager& assets, const ShaderLoadContext& ctx, std::string_view path, bool vflip) {
  if (const auto found = assets.find_cubemap(path)) {
    const bool stored = assets.cubemap(*found).vflip;
    // Cubemaps are looked up by path alone: a later use with another vflip reuses the first
    // cubemap and only logs a warning.
    if (stored != vflip) {
      constexpr std::string_view log_target = "lumatrope::asset::manager";
      LUM_WARN(
          "same cubemap `{}` occurs multiple times as input with different vflip setting! setting of first instance "
          "(`vflip:{}`) will be used for all instances!",
          path, stored);
    }
    return {};
  }
  const std::string_view name = LUM_TRY(media_name(path));
  const auto faces = cubemap_face_names(name);
  // Each face name is checked like a media name before any face is fetched, so a bad face refuses
  // the whole cubemap.
  if (!faces) return failf("cubemap `{}` has no file extension, so its faces cannot be named", path);
  for (const std::string& face : *faces) LUM_TRY_CTX(vitrine::check_media_name(face), fmt::format("cubemap `{}`", path));
  auto cube = LUM_TRY(build_cubemap(
      [&](size_t i) -> Result<DecodedImage> {
        const std::string bytes = LUM_TRY(fetch_asset(ctx.cache_folder, (*faces)[i]));
        return with_context(decode_image(bytes_of(bytes), vflip), fmt::format("media `{}`", (*faces)[i]));
      },
      vflip));
  assets.add_cubemap(std::string(path), vflip, std::move(cube));
  return {};
}

Status load_volume_input(AssetManager& assets, const ShaderLoadContext& ctx, std::string_view path) {
  // Volumes are kept like the other media, so a rebuild does not load them again.
  if (assets.find_volume(path)) return {};
  const std::string_view name = LUM_TRY(media_name(path));
  const std::string bytes = LUM_TRY(fetch_asset(ctx.cache_folder, name));
  assets.add_volume(std::string(path), LUM_TRY_CTX(load_volume(bytes_of(bytes)), fmt::format("media `{}`", name)));
  return {};
}

Status load_input_media(AssetManager& assets, const ShaderLoadContext& ctx, const Input& in) {
  switch (in.type) {
    case InputType::Texture: return load_texture(assets, ctx, in.filepath, in.sampler.vflip);
    case InputType::Video:
    // Video and webcam inputs both load the london_media_path texture, not their own filepath.
    case InputType::Webcam: return load_texture(assets, ctx, london_media_path, in.sampler.vflip);
    case InputType::Cubemap:
      // An input with this id is skipped and loads no media.
      if (in.id == cubemap_output_id) return {};
      return load_cubemap(assets, ctx, in.filepath, in.sampler.vflip);
    case InputType::Volume: return load_volume_input(assets, ctx, in.filepath);
    case InputType::Buffer:
    case InputType::Music:
    case InputType::Musicstream:
    case InputType::Mic:
    // These input types need no media from the cache.
    case InputType::Keyboard: return {};
  }
  return {};
}

Result<vitrine::Shader> cached_or_downloaded(const ShaderLoadContext& ctx, const std::string& id) {
  auto first = load_cached_shader(ctx.cache_folder, id, ctx.refetch, ctx.first_build, false);
  if (first) return first;
  fmt::print(ctx.messages, "error: {}. this was the {}. try. retrying...\n", first.error().text(), 1);
  std::fflush(ctx.messages);
  // The retry passes force, which sets skip, so it always bypasses the cached file and downloads.
  auto second = load_cached_shader(ctx.cache_folder, id, ctx.refetch, ctx.first_build, true);
  // On a first build the retry's result stands; later builds fall back to a readable cached record
  // when the retry fails too.
  if (second || ctx.first_build) return second;
  // A live session survives a network outage on the copy it already has.
  if (auto copy = cached_shader_copy(ctx.cache_folder, id)) {
    LUM_WARN("could not download shader {} ({}); using the cached copy", id, second.error().joined());
    return std::move(*copy);
  }
  return second;
}

}  // namespace

Result<vitrine::Shader> resolve_shader_record(const ShaderLoadContext& ctx, std::string_view name) {
  std::error_code ec;
  const std::filesystem::path path(name);
  // An empty name is never tried as a path; any name that exists on disk is loaded through
  // load_shader and wins over an id.
  if (!name.empty() && std::filesystem::exists(path, ec)) return load_shader(path, true);
  const std::string id = LUM_TRY(parse_shader_id(std::string(name)));
  // A local shader registered under the same id takes precedence over both the cache and the
  // service.
  if (const auto it = ctx.local_shaders.find(id); it != ctx.local_shaders.end()) {
    constexpr std::string_view log_target = "lumatrope::rendering::scene";
    LUM_INFO("shader `{}` overridden by local shader: {}", it->second.shader.info.id, it->second.folder);
    return it->second.shader;
  }
  return cached_or_downloaded(ctx, id);
}

Status load_shader_media(AssetManager& assets, const ShaderLoadContext& ctx, const vitrine::Shader& shader) {
  for (const auto& pass : shader.renderpass)
    for (const Input& in : pass.inputs) LUM_TRY(load_input_media(assets, ctx, in));
  return {};
}

std::string effect_name(const ShaderLoadContext& ctx, std::string_view name, const vitrine::Shader& shader) {
  // The display name uses the first alias whose value equals name, otherwise the record's own
  // name; for example alias x for name abc gives "x (abc)".
  for (const auto& [alias, value] : ctx.shaders)
    if (value == name) return fmt::format("{} ({})", alias, name);
  return fmt::format("{} ({})", shader.info.name, name);
}

}  // namespace lum::asset
