#pragma once
// Writes a MidiFile as Standard MIDI File bytes: shortest delta encodings, every
// status byte written out. Used to make files for tests and benchmarks.
#include <cstdint>
#include <vector>

#include "tenlo/midi_file.hpp"

namespace lum::tenlo {

// An Unknown meta event is written with the unassigned type byte 0x60.
std::vector<std::uint8_t> write_midi_data(const MidiFile& file);

// Convenience for building tracks.
SmfEvent message_event(std::uint64_t delta, std::vector<std::uint8_t> bytes);
SmfEvent meta_event(std::uint64_t delta, MetaKind kind, std::vector<std::uint8_t> data);

}  // namespace lum::tenlo
