#pragma once
// The strict Standard MIDI File reader (SMF 1.0, also inside a RIFF wrapper), and the
// split of a format-0 file into the format-1 shape the song analysis expects.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>

#include "tenlo/midi_file.hpp"
#include "tenlo/smf_error.hpp"

namespace lum::tenlo {

using SmfResult = std::expected<MidiFile, SmfReadError>;

// Any structural fault fails the whole read; nothing of a partly read file is returned.
SmfResult read_midi_file(const std::filesystem::path& path);

// The same reader over bytes in memory.
SmfResult read_midi_data(std::span<const std::uint8_t> bytes);

// Format 1: a copy. Format 2: none. Format 0: one track of meta and system events
// followed by one per used channel (none when the file has no track).
std::optional<MidiFile> smf_to_format1(const MidiFile& file);

}  // namespace lum::tenlo
