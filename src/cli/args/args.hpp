#pragma once
// The parsed command line: top-level options and the optional sub-command, each with
// its own record. Absent optional values are std::nullopt; defaults are filled in.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "src/cli/args/values.hpp"

namespace lum::cli {

using Path = std::filesystem::path;

// rec
struct RecordArgs {
  std::optional<Path> out;
  bool overwrite = false;
  bool real_time = false;
  std::optional<std::uint32_t> len;  // whole seconds
  bool lossless = false;
  bool finalize = false;
  std::uint8_t crf = 18;
  bool h265 = false;
  bool inject = false;
  bool ambix = false;
  std::optional<AudioCodec> ac;
  std::uint16_t bitrate = 384;
};

// fin
struct FinalizeArgs {
  Path in_path_video;
  std::uint8_t crf = 18;
  bool h265 = false;
  bool inject = false;
  std::optional<Path> out;
  bool overwrite = false;
  StereoMode stereo = StereoMode::Mono;
  bool ambix = false;
  std::optional<AudioCodec> ac;
  std::uint16_t bitrate = 384;
};

// inj
struct InjectArgs {
  Path in_path_video;
  std::optional<Path> m_out_path_video;
  bool overwrite = false;
  StereoMode stereo = StereoMode::Mono;
  bool ambix = false;
};

// dl
struct DownloadArgs {
  std::string shader_id_or_url;
  Path out_dir = "extracted_shaders";
  bool overwrite = false;
};

// ul
struct UploadArgs {
  Path shader_folder;
  bool force = false;
};

// pkg
struct PackageArgs {
  Path shader_folder;
  std::optional<Path> output_json_file_path;
  bool overwrite = false;
};

// genproj
struct GenProjectArgs {
  Path folder_name;
  bool overwrite = false;
};

// new
struct NewShaderArgs {
  std::string name;
  Path out_dir = "extracted_shaders";
  bool overwrite = false;
};

// audio-inputs
struct AudioInputsArgs {};

// cam-list
struct CamListArgs {};

// cam-opts
struct CamOptsArgs {
  std::string camera_name;
};

// The sub-commands, in the order of the help list.
using Command = std::variant<RecordArgs, FinalizeArgs, InjectArgs, DownloadArgs, UploadArgs, PackageArgs,
                             GenProjectArgs, NewShaderArgs, AudioInputsArgs, CamListArgs, CamOptsArgs>;

// The name that selects a sub-command on the command line ("rec", "cam-opts", ...).
std::string_view command_name(const Command& command);

struct Args {
  std::optional<Path> in;  // shader id, page URL, shader path or project file
  std::optional<Path> cfg;
  bool vr = false;
  StereoMode stereo = StereoMode::Mono;
  float ipd = 0.063f;
  std::optional<std::string> res;
  std::optional<std::uint16_t> fps;
  std::optional<Path> audio;
  std::optional<Path> midi;  // a MIDI file or the name of a MIDI input port
  bool refetch = false;
  std::optional<float> time;
  std::optional<float> skipbeats;
  std::optional<float> fov;
  bool invproj = false;
  bool version = false;
  std::optional<Command> command;
};

}  // namespace lum::cli
