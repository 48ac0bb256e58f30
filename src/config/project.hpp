#pragma once
// The project file (project.ron): chains of shader layers, custom inputs and the
// output chain, and the choice whether an -i value names such a file.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "src/util/error.hpp"

namespace lum {

// A reference to a chain or custom input; as the project's output, the shown chain.
struct ChainOutput {
  std::string id;
  bool cubemap = false;
  bool operator==(const ChainOutput&) const = default;
};

struct LayerConfig {
  std::string fx;                          // a shaders-map key, id, page URL or path
  std::map<std::string, std::string> cfg;  // parameter name -> expression text
  bool alpha = false;                      // keep the alpha the shader writes
  bool operator==(const LayerConfig&) const = default;
};

struct ChainConfig {
  std::string id;
  std::vector<std::optional<ChainOutput>> inputs;  // by channel place; absent = empty place
  std::vector<LayerConfig> layers;
  std::optional<float> scale;
  bool operator==(const ChainConfig&) const = default;
};

struct CamSrc {
  std::string name;
  std::array<std::uint32_t, 2> size{};
  std::uint32_t fps = 0;
  std::uint8_t idx = 0;
  bool rec = false;
  bool operator==(const CamSrc&) const = default;
};

struct VidSrc {
  std::filesystem::path path;
  std::optional<std::array<std::uint32_t, 2>> size;
  float ss = 0.f;
  bool operator==(const VidSrc&) const = default;
};

struct ImgSrc {
  std::filesystem::path path;
  bool operator==(const ImgSrc&) const = default;
};

// The common prefix of the six face image files.
struct CubemapSrc {
  std::filesystem::path prefix;
  bool operator==(const CubemapSrc&) const = default;
};

// The variants in file order: Cam, Vid, Img, Cubemap.
using CustomIChannelSrc = std::variant<CamSrc, VidSrc, ImgSrc, CubemapSrc>;

struct CustomIChannelInput {
  std::string id;
  CustomIChannelSrc src;
  bool operator==(const CustomIChannelInput&) const = default;
};

struct Project {
  std::optional<std::string> res;
  float shift_midi_beats = 0.f;
  std::uint16_t fps = 30;
  float fov = 60.f;
  std::optional<std::filesystem::path> audio_input;
  std::optional<std::filesystem::path> midi_input;
  std::map<std::string, std::string> shaders;
  std::optional<float> shader_scale;
  std::array<float, 3> eye_dir{0.f, 0.f, -1.f};
  std::array<float, 3> eye_up{0.f, 1.f, 0.f};
  std::vector<CustomIChannelInput> inputs;
  std::vector<ChainConfig> chains;
  ChainOutput output;
  bool operator==(const Project&) const = default;
};

// Reads the text of a project file.
Result<Project> parse_project(std::string_view text);

// Refuses values the run cannot work with: a frame rate of 0, a scale that is not a
// finite number above 0, a zero eye_dir, an eye_up parallel to eye_dir.
Status validate_project(const Project& project);

// What the -i value names.
struct NoInput {};
struct ProjectFile {
  std::filesystem::path path;
};
struct SingleShader {
  std::string text;
};
using InputKind = std::variant<NoInput, ProjectFile, SingleShader>;

// An existing regular file with the extension "ron" (any case), not named "shader.ron",
// is a project file; any other value is a single shader.
InputKind is_project_file(const std::optional<std::filesystem::path>& in);

// Reads and checks a project file; with vr the output chain renders a cubemap.
Result<Project> load_project(const std::filesystem::path& path, bool vr);

// The project made in memory for one shader: chain "output" with one layer.
Project single_shader_project(std::string shader, bool vr);

}  // namespace lum
