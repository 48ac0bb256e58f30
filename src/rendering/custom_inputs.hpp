#pragma once
// Opening a project's custom channel inputs: cameras and video files as video inputs
// (an ffmpeg reader each), images as 2D textures, six face files as a cubemap.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/config/project.hpp"
#include "src/platform/gl/texture_2d.hpp"
#include "src/platform/gl/texture_cube.hpp"
#include "src/util/error.hpp"
#include "src/vfx/chain_input.hpp"
#include "src/video/input.hpp"

namespace lum::rendering {

// One opened input as chains find it by id: its kind and its position in the list of
// its kind.
struct InputSlot {
  std::string id;
  vfx::ChainInputKind kind = vfx::ChainInputKind::Image;
  uint32_t index = 0;
};

struct OpenedInputs {
  std::vector<video::VideoInput> video_inputs;  // Cam and Vid inputs in project order
  std::vector<platform::gl::Texture2D> image_textures;
  std::vector<platform::gl::TextureCube> cubemap_textures;
  // Video slots first, then images, then cubemaps, each in project order.
  std::vector<InputSlot> slots;
};

// Opens every input in three passes over the list (cameras and video files, images,
// cubemaps); the first failure ends it. Video files start at their `ss` plus the run's
// time offset; every video input delivers frames at the run's `fps`.
Result<OpenedInputs> open_custom_inputs(std::span<const CustomIChannelInput> inputs, uint16_t fps,
                                        std::optional<float> time_offset);

// An upright RGBA8 texture with its full mipmap chain. Errors carry "loading image: <path>".
Result<platform::gl::Texture2D> load_image_input(const std::filesystem::path& path);

// A cubemap from a folder or from the common prefix of six face files. Errors carry
// "loading cubemap: <path>".
Result<platform::gl::TextureCube> load_cubemap_input(const std::filesystem::path& prefix);

// Extensions (any case) of files taken as images; "dds" is not among them.
bool is_image_extension(std::string_view extension);

// The regular image files among the matches of a file-name pattern, in the order the
// matcher yields them (sorted by path).
std::vector<std::filesystem::path> collect_cubemap_face_files(const std::string& pattern);

// For each face in GL order, the first file whose path without extension ends
// (ignoring case) with one of the face's suffixes.
Result<std::array<std::filesystem::path, 6>> match_cubemap_face_files(std::span<const std::filesystem::path> files);

}  // namespace lum::rendering
