#pragma once
// Reading a MIDI file into a Song, with the analysis report in the log (target
// "ruvo::song").
#include <filesystem>
#include <optional>
#include <string>

#include "ruvo/song.hpp"
#include "tenlo/midi_file.hpp"

namespace lum::ruvo {

// Reads, converts and analyses the file; on failure logs why at error level and gives
// nothing ("couldn't access file metadata", "midi file loading failed: <error>",
// "midi file type 0 to 1 conversion failed").
std::optional<Song> load_song_file(const std::filesystem::path& path);

// Analyses a format-1 file (positive division) under the given name.
Song analyze_song(const tenlo::MidiFile& file, std::string name);

}  // namespace lum::ruvo
