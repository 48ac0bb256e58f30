/*
 * Opens a project's custom channel inputs and turns them into GPU textures or video readers.
 * Cameras and video files go to the video module. Still images are decoded and uploaded as RGBA8
 * textures with mipmaps. A cubemap prefix is expanded into a glob pattern, and the six image files
 * it matches are assigned to faces by file-name suffix before each one is decoded.
 * open_custom_inputs makes one pass per kind and records, for each input id, its kind and its
 * index in that kind's vector. The first failing input ends the whole call through LUM_TRY.
 */
#include "src/rendering/custom_inputs.hpp"

#include <glob.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "src/asset/media_texture.hpp"
#include "src/rendering/scene_text.hpp"
#include "src/util/ascii.hpp"

namespace lum::rendering {

namespace gl = platform::gl;
namespace fs = std::filesystem;

namespace {

// Entries must be lower case, because is_image_extension lowers its argument before searching this
// list. The list only decides which files are tried; the decoder still recognises the format from
// the data itself.
constexpr std::string_view image_extensions[] = {"png", "jpg", "jpeg", "gif", "webp", "pbm", "pam", "ppm", "pgm",
                                                 "tif", "tiff", "tga",  "bmp", "ico",  "hdr", "ff",  "farbfeld",
                                                 "avif"};

// The extension without its dot; empty when there is none.
std::string extension_of(const fs::path& path) {
  std::string ext = path.extension().string();
  // substr(1) drops the leading dot, so "sky.PNG" gives "PNG". Only the last extension counts, so
  // "a.tar.gz" gives "gz".
  return ext.empty() ? ext : ext.substr(1);
}

Result<std::vector<std::byte>> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return failf("cannot open {}", path.string());
  // Reads the whole stream to its end in one go. The extra parentheses keep the declaration from
  // being parsed as a function declaration.
  std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return failf("cannot read {}", path.string());
  std::vector<std::byte> out(data.size());
  // decode_image takes bytes, so each char is converted one to one into a std::byte.
  std::transform(data.begin(), data.end(), out.begin(), [](char c) { return static_cast<std::byte>(c); });
  return out;
}

// The decoder recognises the data itself; the extension must still name an image format.
Result<asset::DecodedImage> decode_image_file(const fs::path& path, bool vflip) {
  const std::string ext = extension_of(path);
  // The check runs before any read, so a wrongly named file fails without I/O. A name with no
  // extension fails here too, because the empty extension is not in the table.
  if (!is_image_extension(ext))
    return failf("the file extension {} names no image format", debug_quoted(ext));
  const std::vector<std::byte> bytes = LUM_TRY(read_bytes(path));
  // vflip comes from the caller: load_image_input passes true and cubemap faces pass false.
  return asset::decode_image(bytes, vflip);
}

Result<gl::Texture2D> upload_with_mipmaps(const asset::DecodedImage& image) {
  // Storage for the full mipmap chain is allocated first. Level 0 is then uploaded, and
  // generate_mipmaps derives the smaller levels from it, so it must run after the upload.
  auto texture = LUM_TRY(gl::Texture2D::create(image.width, image.height, gl::TextureFormat::Rgba8, gl::Mipmaps::Full));
  LUM_TRY(texture.upload(0, gl::PixelFormat::Rgba, gl::PixelType::U8, image.pixels));
  texture.generate_mipmaps();
  return texture;
}

Result<gl::TextureCube> load_cubemap_faces(const fs::path& prefix) {
  std::error_code ec;
  // The error_code overloads make a missing or unreadable path yield false instead of throwing.
  if (fs::is_regular_file(prefix, ec))
    return failf(
        "cubemap path prefix `{}` can't be a file. it must be a dir or the common prefix of the paths of the 6 faces "
        "(image files).",
        prefix.string());
  const std::string pattern = prefix.string() + (fs::is_directory(prefix, ec) ? "/" : "") + "*";
  const std::vector<fs::path> files = collect_cubemap_face_files(pattern);
  // Folders, non-regular files and non-image extensions were already dropped, so only image files
  // count towards the six.
  if (files.size() != 6) {
    std::vector<std::string> names;
    for (const fs::path& f : files) names.push_back(f.string());
    return failf("cubemap path prefix `{}` must match 6 files but matches {}: {}", prefix.string(), files.size(),
                 pretty_debug_list(names));
  }
  const std::array<fs::path, 6> faces = LUM_TRY(match_cubemap_face_files(files));
  // build_cubemap calls the lambda with each face index. The lambda holds faces by reference,
  // which is valid only during this call.
  return asset::build_cubemap([&](size_t face) { return decode_image_file(faces[face], false); }, false);
}

}  // namespace

bool is_image_extension(std::string_view extension) {
  // Lowering first lets "JPG", "Jpg" and "jpg" all match.
  const std::string ext = ascii_lower(extension);
  return std::find(std::begin(image_extensions), std::end(image_extensions), ext) != std::end(image_extensions);
}

std::vector<fs::path> collect_cubemap_face_files(const std::string& pattern) {
  std::vector<fs::path> out;
  glob_t matches{};
  // Unreadable folders and a pattern without matches simply give nothing.
  if (glob(pattern.c_str(), 0, nullptr, &matches) == 0) {
    for (size_t i = 0; i < matches.gl_pathc; ++i) {
      const fs::path path = matches.gl_pathv[i];
      std::error_code ec;
      // is_regular_file follows symbolic links, so a link to an image file counts. Folders and
      // broken links are skipped.
      if (!fs::is_regular_file(path, ec)) continue;
      if (is_image_extension(extension_of(path))) out.push_back(path);
    }
  }
  // Runs whether or not glob succeeded, releasing whatever it allocated.
  globfree(&matches);
  return out;
}

Result<std::array<fs::path, 6>> match_cubemap_face_files(std::span<const fs::path> files) {
  std::vector<std::string> stems;
  for (const fs::path& f : files) {
    fs::path stem = f;
    // The whole path is lowered with its extension removed, so "Sky/Sky_PX.png" becomes
    // "sky/sky_px" and is then compared against each face's suffixes.
    stems.push_back(ascii_lower(stem.replace_extension().string()));
  }
  std::array<fs::path, 6> chosen;
  const auto table = asset::cube_face_table();
  for (size_t face = 0; face < table.size(); ++face) {
    const asset::CubeFaceEntry& entry = table[face];
    bool found = false;
    // Files are tried in list order and the search stops at the first match. With glob's sorted
    // order, the alphabetically first matching file wins a face. Nothing stops one file from being
    // chosen for two faces.
    for (size_t i = 0; i < files.size() && !found; ++i) {
      for (std::string_view suffix : entry.suffixes) {
        if (stems[i].ends_with(suffix)) {
          chosen[face] = files[i];
          found = true;
          break;
        }
      }
    }
    // Any face without a match fails the whole cubemap. The error lists every file and that face's
    // suffixes.
    if (!found) {
      std::vector<std::string> names;
      for (const fs::path& f : files) names.push_back(f.string());
      const std::vector<std::string> suffixes(entry.suffixes.begin(), entry.suffixes.end());
      return failf("when loading cubemap face {}: none of the file names {} match one of the suffixes {}", entry.name,
                   debug_list(names), debug_list(suffixes));
    }
  }
  return chosen;
}

Result<gl::Texture2D> load_image_input(const fs::path& path) {
  std::error_code ec;
  // Catches folders and missing paths with a plainer message before any decoding is attempted.
  if (!fs::is_regular_file(path, ec)) return failf("path `{}` is not an (image) file", path.string());
  // Bottom row first, so the image is upright in GL texture coordinates.
  auto image = with_context(decode_image_file(path, true), fmt::format("loading image: {}", path.string()));
  // Moves the error out unchanged so it can be returned as the texture result's error.
  if (!image) return std::unexpected(std::move(image).error());
  return upload_with_mipmaps(*image);
}

Result<gl::TextureCube> load_cubemap_input(const fs::path& prefix) {
  return with_context(load_cubemap_faces(prefix), fmt::format("loading cubemap: {}", prefix.string()));
}

namespace {

Result<video::VideoInput> open_video_input(const CustomIChannelSrc& src, uint16_t fps,
                                           std::optional<float> time_offset) {
  // A camera takes its name, width, height, own fps, index and rec flag from its source. The run's
  // fps is passed alongside them.
  if (const auto* cam = std::get_if<CamSrc>(&src))
    return video::open_camera_input({cam->name, cam->size[0], cam->size[1], cam->fps, cam->idx, cam->rec}, fps);
  // std::get cannot throw here, because open_custom_inputs passes only Cam or Vid sources to this
  // function.
  const auto& vid = std::get<VidSrc>(src);
  return video::open_video_file_input(vid.path, vid.size, vid.ss, fps, time_offset);
}

}  // namespace

Result<OpenedInputs> open_custom_inputs(std::span<const CustomIChannelInput> inputs, uint16_t fps,
                                        std::optional<float> time_offset) {
  OpenedInputs out;
  for (const CustomIChannelInput& input : inputs) {
    // This pass opens only video sources; images and cubemaps are handled by the passes below.
    if (!std::holds_alternative<CamSrc>(input.src) && !std::holds_alternative<VidSrc>(input.src)) continue;
    out.video_inputs.push_back(LUM_TRY(open_video_input(input.src, fps, time_offset)));
    // The index is the input's position in video_inputs, taken right after the push. For example,
    // the second video input gets index 1.
    out.slots.push_back({input.id, vfx::ChainInputKind::Video, static_cast<uint32_t>(out.video_inputs.size() - 1)});
  }
  // Indexes count within one kind only. For example, inputs [img, vid, img] give the slots vid 0,
  // img 0, img 1, in that order.
  for (const CustomIChannelInput& input : inputs) {
    const auto* img = std::get_if<ImgSrc>(&input.src);
    if (img == nullptr) continue;
    out.image_textures.push_back(LUM_TRY(load_image_input(img->path)));
    out.slots.push_back({input.id, vfx::ChainInputKind::Image, static_cast<uint32_t>(out.image_textures.size() - 1)});
  }
  for (const CustomIChannelInput& input : inputs) {
    const auto* cube = std::get_if<CubemapSrc>(&input.src);
    if (cube == nullptr) continue;
    out.cubemap_textures.push_back(LUM_TRY(load_cubemap_input(cube->prefix)));
    out.slots.push_back(
        {input.id, vfx::ChainInputKind::Cubemap, static_cast<uint32_t>(out.cubemap_textures.size() - 1)});
  }
  return out;
}

}  // namespace lum::rendering
