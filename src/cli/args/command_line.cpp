/*
 * Turns the argument vector into Args by describing each record as a table::RecordDef whose
 * entries write straight into one record value. parse_args reads the top level first. When
 * read_args stops at a sub-command name, the matching sub_commands entry reads the remaining
 * arguments into its own record, which is stored in Args::command. Help and errors at either level
 * become a ParseExit instead of a record, and parse_command_line prints that exit and ends the
 * process.
 */
#include "src/cli/args/command_line.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "src/cli/args/origins.hpp"
#include "src/cli/args/table.hpp"

namespace lum::cli {
namespace {

using table::OptionDef;
using table::PositionalDef;
using table::ReadResult;
using table::RecordDef;

// Converts text to each field type an option can store. Only the specialisations below exist, so
// an option of any other type fails to link. Strings and paths take the text unchanged, and the
// rest defer to their parse_ functions.
template <class T>
Result<T> parse_as(std::string_view text);
template <>
Result<std::string> parse_as(std::string_view text) { return std::string(text); }
template <>
Result<Path> parse_as(std::string_view text) { return Path(std::string(text)); }
template <>
Result<std::uint8_t> parse_as(std::string_view text) { return parse_u8(text); }
template <>
Result<std::uint16_t> parse_as(std::string_view text) { return parse_u16(text); }
template <>
Result<std::uint32_t> parse_as(std::string_view text) { return parse_u32(text); }
template <>
Result<float> parse_as(std::string_view text) { return parse_f32(text); }
template <>
Result<StereoMode> parse_as(std::string_view text) { return parse_stereo_mode(text); }
template <>
Result<AudioCodec> parse_as(std::string_view text) { return parse_audio_codec(text); }

// Strips std::optional so an optional field parses as its inner type. For example,
// std::optional<std::uint16_t> fps goes through parse_as<std::uint16_t>, while the plain
// std::uint8_t crf goes through parse_as<std::uint8_t> directly.
template <class T>
struct Unwrap {
  using type = T;
};
template <class T>
struct Unwrap<std::optional<T>> {
  using type = T;
};

// A switch: read_args sets *dst to true each time the name appears, so repeating it is allowed,
// and `set` stays empty.
OptionDef flag(std::string_view short_name, std::string_view long_name, std::string_view field,
               std::string description, bool& dst) {
  return {short_name, long_name, field, std::move(description), &dst, {}};
}

// A value option storing into a plain field (with its default) or an optional one.
template <class F>
OptionDef value(std::string_view short_name, std::string_view long_name, std::string_view field,
                std::string description, F& dst) {
  // The lambda keeps a reference to the field, so the record passed in must stay alive at the same
  // address until read_args has run. The stored value replaces the default only when the option is
  // given.
  auto set = [&dst](std::string_view text) -> Status {
    dst = LUM_TRY(parse_as<typename Unwrap<F>::type>(text));
    return {};
  };
  return {short_name, long_name, field, std::move(description), nullptr, std::move(set)};
}

// A value option whose text is read by its own parser (a range on top of the type's).
template <class T>
OptionDef checked_value(std::string_view short_name, std::string_view long_name, std::string_view field,
                        std::string description, Result<T> (*parse)(std::string_view), std::optional<T>& dst) {
  // Same reference rule as value(). A failure from `parse` comes back as the Status that read_args
  // puts after "Error parsing option".
  auto set = [&dst, parse](std::string_view text) -> Status {
    dst = LUM_TRY(parse(text));
    return {};
  };
  return {short_name, long_name, field, std::move(description), nullptr, std::move(set)};
}

// Builds F from the raw text: a Path, a std::string, or an optional Path that then holds a value.
// The captured reference must outlive the read, as with options.
template <class F>
PositionalDef positional(std::string_view name, bool required, F& dst) {
  return {name, required, [&dst](std::string text) { dst = F(std::move(text)); }};
}

constexpr std::string_view stereo_help = "rendering mode: mono|top-bottom|left-right|right-left|anaglyph";
constexpr std::string_view ac_help =
    "audio codec: aac|fdk-aac|s16|s24. default: aac for non-ambisonic, s24 (PCM) for ambisonic audio";
constexpr std::string_view bitrate_help =
    "bitrate for AAC audio stream inside the final MP4 file. doesn't apply if PCM codec is used";

// Copies a shared help constant into the owned std::string that OptionDef::description holds.
std::string s(std::string_view v) { return std::string(v); }

// Top-level options. The origin shown in the --in help comes from page_origin() at the time the
// table is built.
void define(RecordDef& d, Args& a) {
  d.options = {
      value("-i", "--in", "in",
            "shader to run: ID or full url (" + page_origin() + "/view/<ID>) or path to project.ron file", a.in),
      value("", "--cfg", "cfg", "path to config file (Lumatrope.ron)", a.cfg),
      flag("", "--vr", "vr", "use mainVR instead of mainImage, to render in 360°", a.vr),
      value("", "--stereo", "stereo", s(stereo_help), a.stereo),
      value("", "--ipd", "ipd",
            "interpupillary distance (distance between pupils), only relevant in stereo rendering", a.ipd),
      value("-s", "--res", "res", "override project resolution: WxH|st|360p|sd|480p|md|720p|hd|4k|8k|16k", a.res),
      value("-r", "--fps", "fps", "frame rate", a.fps),
      value("-a", "--audio", "audio", "path to audio input file", a.audio),
      value("-m", "--midi", "midi", "path to midi input file or name of midi input port", a.midi),
      flag("-c", "--refetch", "refetch", "clear cached version of shaders in scene, refetch", a.refetch),
      value("-t", "--time", "time", "time offset in seconds (float)", a.time),
      value("-d", "--skipbeats", "skipbeats", "time offset for midi file in beats (float)", a.skipbeats),
      checked_value("-f", "--fov", "fov", "set horz FOV (in degrees) for perspective projection. default is 60°",
                    parse_fov, a.fov),
      flag("-p", "--invproj", "invproj",
           "invert projection mode (default: perspective proj for live, equirectangular for recording)", a.invproj),
      flag("-V", "--version", "version", "print version info and exit", a.version),
  };
}

// Options of `rec`. Short names are looked up only within one record, so `-r` here means real-time
// while it means fps at the top level. `-h` is H.265 because help is asked for only by `help` or
// `--help`.
void define(RecordDef& d, RecordArgs& a) {
  d.options = {
      value("-o", "--out", "out", "path to output video file", a.out),
      flag("-y", "--overwrite", "overwrite", "overwrite output video file", a.overwrite),
      flag("-r", "--real-time", "real_time",
           "don't try to run faster than real-time, e.g. when recording a live performance", a.real_time),
      value("-l", "--len", "len", "recording length in seconds", a.len),
      flag("-e", "--lossless", "lossless",
           "record lossless video as FFV1 + FLAC in MKV container. (--h265 will be ignored)", a.lossless),
      flag("-f", "--finalize", "finalize", "finalize afterwards with given audio (-a must be specified)", a.finalize),
      value("-c", "--crf", "crf", "constant rate factor", a.crf),
      flag("-h", "--h265", "h265", "use H.265 (HEVC) instead of H.264 (AVC)", a.h265),
      flag("-j", "--inject", "inject", "afterwards inject 360° metadata", a.inject),
      flag("-x", "--ambix", "ambix",
           "afterwards inject first-order ambisonic audio metadata (implies -f and -j).", a.ambix),
      value("", "--ac", "ac", s(ac_help), a.ac),
      value("-b", "--bitrate", "bitrate", s(bitrate_help), a.bitrate),
  };
}

void define(RecordDef& d, FinalizeArgs& a) {
  d.positionals = {positional("in_path_video", true, a.in_path_video)};
  d.options = {
      value("", "--crf", "crf", "constant rate factor. only used if transcoding is necessary", a.crf),
      flag("-h", "--h265", "h265", "use H.265 (HEVC) instead of H.264 (AVC). only applied if input video is FFV1",
           a.h265),
      flag("-j", "--inject", "inject", "inject 360° metadata", a.inject),
      value("-o", "--out", "out", "path to output video file", a.out),
      flag("-y", "--overwrite", "overwrite", "overwrite output video file", a.overwrite),
      value("", "--stereo", "stereo", s(stereo_help), a.stereo),
      flag("-x", "--ambix", "ambix", "inject first-order ambisonic audio metadata (implies -j).", a.ambix),
      value("", "--ac", "ac", s(ac_help), a.ac),
      value("-b", "--bitrate", "bitrate", s(bitrate_help), a.bitrate),
  };
}

// The second positional is optional; when it is absent, m_out_path_video stays std::nullopt.
void define(RecordDef& d, InjectArgs& a) {
  d.positionals = {
      positional("in_path_video", true, a.in_path_video),
      positional("m_out_path_video", false, a.m_out_path_video),
  };
  d.options = {
      flag("-y", "--overwrite", "overwrite", "overwrite output video file", a.overwrite),
      value("", "--stereo", "stereo", s(stereo_help), a.stereo),
      flag("-x", "--ambix", "ambix", "inject first-order ambisonic audio metadata (implies -j).", a.ambix),
  };
}

// out_dir keeps its default "extracted_shaders" unless a second positional is given.
void define(RecordDef& d, DownloadArgs& a) {
  d.positionals = {
      positional("shader_id_or_url", true, a.shader_id_or_url),
      positional("out_dir", false, a.out_dir),
  };
  d.options = {flag("-y", "--overwrite", "overwrite", "overwrite if shader folder exists", a.overwrite)};
}

void define(RecordDef& d, UploadArgs& a) {
  d.positionals = {positional("shader_folder", true, a.shader_folder)};
  d.options = {flag("-y", "--force", "force", "force upload if shader doesn't differ from cached version", a.force)};
}

void define(RecordDef& d, PackageArgs& a) {
  d.positionals = {
      positional("shader_folder", true, a.shader_folder),
      positional("output_json_file_path", false, a.output_json_file_path),
  };
  d.options = {flag("-y", "--overwrite", "overwrite", "overwrite if shader json file exists", a.overwrite)};
}

void define(RecordDef& d, GenProjectArgs& a) {
  d.positionals = {positional("folder_name", true, a.folder_name)};
  d.options = {flag("-y", "--overwrite", "overwrite", "overwrite output video file", a.overwrite)};
}

void define(RecordDef& d, NewShaderArgs& a) {
  d.positionals = {
      positional("name", true, a.name),
      positional("out_dir", false, a.out_dir),
  };
  d.options = {flag("-y", "--overwrite", "overwrite", "overwrite if shader folder exists", a.overwrite)};
}

// Records with no options or positionals still accept help; any other argument is reported as
// unrecognized.
void define(RecordDef&, AudioInputsArgs&) {}
void define(RecordDef&, CamListArgs&) {}

void define(RecordDef& d, CamOptsArgs& a) { d.positionals = {positional("camera_name", true, a.camera_name)}; }

// Returns the last '/'-separated part of the program path for usage lines: "bin/tool" gives
// "tool". A path ending in '/' has an empty last part and is returned whole.
std::string_view program_name(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return name.empty() ? path : name;
}

// Reads one record; the result is the record or the end of the process.
template <class R>
std::variant<R, ParseExit> read_record(RecordDef& def, R& record, std::span<const std::string> args,
                                       std::string_view command_name) {
  // define must run before read_args, because the table entries it builds hold references into
  // `record`.
  define(def, record);
  const ReadResult r = table::read_args(def, args);
  switch (r.kind) {
    // Help for a sub-command prints its own usage, headed by "<program> <command>", and exits with
    // status 0; errors exit with status 1.
    case ReadResult::Kind::Help: return ParseExit{table::help_text(def, command_name) + "\n", 0};
    case ReadResult::Kind::Error: return ParseExit{r.message + "\n", 1};
    // A sub-command's table has no commands, so read_args never returns Kind::Command for it; both
    // cases leave the filled record.
    case ReadResult::Kind::Done:
    case ReadResult::Kind::Command: break;
  }
  return std::move(record);
}

// One row of the sub-command list: the name and description shown in help and matched by
// read_args, and the reader that builds that command's record.
struct SubCommand {
  std::string_view name;
  std::string_view description;
  std::variant<Command, ParseExit> (*read)(std::span<const std::string> args, std::string_view command_name,
                                           std::string_view description);
};

template <class R>
std::variant<Command, ParseExit> read_sub(std::span<const std::string> args, std::string_view command_name,
                                          std::string_view description) {
  // def and record are locals that live through read_record, the only time the table's references
  // into record are used. The record is then moved into the Command variant.
  RecordDef def;
  def.description = std::string(description);
  R record;
  auto r = read_record(def, record, args, command_name);
  if (auto* exit = std::get_if<ParseExit>(&r)) return std::move(*exit);
  return Command(std::move(std::get<R>(r)));
}

// In the order of Command's alternatives, which is also the order of the help list.
const std::array<SubCommand, 11> sub_commands{{
    {"rec", "record video", &read_sub<RecordArgs>},
    {"fin", "finalize video with audio and metadata", &read_sub<FinalizeArgs>},
    {"inj", "inject 360° metadata into video file", &read_sub<InjectArgs>},
    {"dl", "download and unpack shader (extract code of render passes into separate .frag files)",
     &read_sub<DownloadArgs>},
    {"ul", "upload given shader to shadertoy (to save changes after local editing)", &read_sub<UploadArgs>},
    {"pkg", "package unpacked shader back into one json file, for manually importing it on shadertoy",
     &read_sub<PackageArgs>},
    {"genproj", "create new project folder containing a project.ron file based on the given args",
     &read_sub<GenProjectArgs>},
    {"new", "create a new shader on shadertoy (with new id), download and unpack it", &read_sub<NewShaderArgs>},
    {"audio-inputs", "list available audio input devices", &read_sub<AudioInputsArgs>},
    {"cam-list", "list available camera devices (to use as shader input)", &read_sub<CamListArgs>},
    {"cam-opts", "list options (resolution, fps) for given camera", &read_sub<CamOptsArgs>},
}};
// The count must match Command's alternatives because command_name indexes this array with
// Command::index(). The order must match too, which this check does not cover.
static_assert(std::variant_size_v<Command> == 11);

}  // namespace

// at() throws std::out_of_range for an index past the table, which includes a valueless variant's
// variant_npos.
std::string_view command_name(const Command& command) { return sub_commands.at(command.index()).name; }

ParseOutcome parse_args(const std::vector<std::string>& argv) {
  // An empty argv gives an empty program name and no arguments to read.
  const std::string name(program_name(argv.empty() ? std::string_view() : std::string_view(argv.front())));
  const std::span<const std::string> rest =
      argv.empty() ? std::span<const std::string>() : std::span<const std::string>(argv).subspan(1);

  RecordDef def;
  def.description = "Lumatrope";
  // The top-level table lists every sub-command so read_args can stop at the first argument that
  // names one.
  for (const auto& c : sub_commands) def.commands.push_back({c.name, c.description});
  Args args;
  define(def, args);
  // Only the arguments before the sub-command name are read here. A top-level option given after
  // the name goes to the sub-command's table instead, where it is unrecognized unless that table
  // has an option of the same name.
  const ReadResult r = table::read_args(def, rest);
  switch (r.kind) {
    case ReadResult::Kind::Help: return ParseExit{table::help_text(def, name) + "\n", 0};
    case ReadResult::Kind::Error: return ParseExit{r.message + "\n", 1};
    case ReadResult::Kind::Done: return args;
    case ReadResult::Kind::Command: break;
  }
  // r.command indexes def.commands, which was filled from sub_commands in the same order, so it
  // picks the matching reader. r.rest holds the arguments after the name, with "--help" in front
  // when help came earlier, so "<program> help rec" shows the help for rec.
  const SubCommand& sub = sub_commands.at(r.command);
  // The name passed on is "<program> <sub>", which heads the sub-command's usage line.
  auto read = sub.read(r.rest, name + " " + std::string(sub.name), sub.description);
  if (auto* exit = std::get_if<ParseExit>(&read)) return std::move(*exit);
  // Top-level values read before the sub-command stay in args alongside the sub-command's record.
  args.command = std::move(std::get<Command>(read));
  return args;
}

Args parse_command_line(const std::vector<std::string>& argv) {
  auto outcome = parse_args(argv);
  if (auto* args = std::get_if<Args>(&outcome)) return std::move(*args);
  const auto& exit = std::get<ParseExit>(outcome);
  // The text is written unchanged with no newline added; the texts built in parse_args already end
  // in one.
  std::fwrite(exit.output.data(), 1, exit.output.size(), stdout);
  std::fflush(stdout);
  std::exit(exit.status);
}

}  // namespace lum::cli
