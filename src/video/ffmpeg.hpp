#pragma once
// What the program asks of ffmpeg and ffprobe beyond recording: argument forms shared
// by every command line, the audio-length and video-size probes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "src/util/error.hpp"

namespace lum::video {

// A path as a command-line argument. A relative path that begins with "-" would be read
// as an option, so it is passed as "./-…".
std::string path_arg(const std::filesystem::path& p);

// Seconds as ffmpeg reads them: the shortest decimal that reads back as the same float,
// never with an exponent ("0", "2.5", "12.5").
std::string seconds_arg(float seconds);

// The argument list in the log's debug form: ["-y", "-f", ...].
std::string debug_list(const std::vector<std::string>& args);

// A whole command (program first) in the debug form of a command: "ffmpeg" "-y" ...
std::string debug_command(const std::vector<std::string>& argv);

// ffprobe printing a file's duration in seconds (program name first).
std::vector<std::string> duration_probe_argv(const std::filesystem::path& file);
// ffprobe printing the first video stream's size as "WxH" (program name first).
std::vector<std::string> video_size_probe_argv(const std::filesystem::path& file);

// The audio file's length in seconds. Errors: "audio file doesn't exist: <path>",
// "ffprobe not found" (ffprobe cannot run or fails), "audio_file_len_sec" (not a number);
// the cause beneath names the file and what ffprobe found (its message, no sound).
Result<float> audio_file_len_sec(const std::filesystem::path& file);

// ffprobe's "WxH" output: its first line, empty trailing fields ignored ("320x240x").
// Errors: "size must have format WxH", "width", "height".
Result<std::pair<std::uint32_t, std::uint32_t>> parse_video_size(std::string_view text);

// The size of a video file's first video stream. Errors: "ffprobe" with ffprobe's failure,
// "size must have format WxH" with the file having no video stream, or those of
// parse_video_size.
Result<std::pair<std::uint32_t, std::uint32_t>> probe_video_size(const std::filesystem::path& file);

// True when the file exists and ffprobe reads a duration above zero from it: the test
// that a written video is worth keeping in place of the file it was made from.
bool has_playable_duration(const std::filesystem::path& file);

// True when ffmpeg opens the file and decodes its first video frame: whether a player
// can show a recording that ended in a failure. An MP4 whose ffmpeg was killed or ran
// out of disk has no index and fails this.
bool decodes_first_frame(const std::filesystem::path& file);

}  // namespace lum::video
