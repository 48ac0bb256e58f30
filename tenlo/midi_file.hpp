#pragma once
// A Standard MIDI File as read: header fields and every track's delta-timed events.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace lum::tenlo {

enum class MidiFileFormat : std::uint8_t { Format0 = 0, Format1 = 1, Format2 = 2 };

// By the type byte after 0xFF; every unlisted byte is Unknown (the byte is not kept).
enum class MetaKind : std::uint8_t {
  SequenceNumber = 0x00,
  Text = 0x01,
  CopyrightNotice = 0x02,
  TrackName = 0x03,
  InstrumentName = 0x04,
  Lyric = 0x05,
  Marker = 0x06,
  CuePoint = 0x07,
  ChannelPrefix = 0x20,
  PortPrefix = 0x21,
  EndOfTrack = 0x2F,
  SetTempo = 0x51,
  SmpteOffset = 0x54,
  TimeSignature = 0x58,
  KeySignature = 0x59,
  SequencerSpecific = 0x7F,
  Unknown = 0x80,
};

MetaKind meta_kind_from_byte(std::uint8_t type);

struct SmfMetaEvent {
  MetaKind kind = MetaKind::Unknown;
  std::uint64_t length = 0;  // as declared in the file; equals data.size()
  std::vector<std::uint8_t> data;
  bool operator==(const SmfMetaEvent&) const = default;
};

// A channel or system message, status byte first (also when read in running status).
struct SmfMessage {
  std::vector<std::uint8_t> bytes;
  bool operator==(const SmfMessage&) const = default;
};

using SmfEventBody = std::variant<SmfMessage, SmfMetaEvent>;

struct SmfEvent {
  std::uint64_t delta = 0;  // ticks since the previous event of the track
  SmfEventBody body;
  bool operator==(const SmfEvent&) const = default;
};

struct MidiTrack {
  std::optional<std::string> copyright;  // UTF-8 of the last CopyrightNotice
  std::optional<std::string> name;       // UTF-8 of the last TrackName
  std::vector<SmfEvent> events;
  bool operator==(const MidiTrack&) const = default;
};

struct MidiFile {
  MidiFileFormat format = MidiFileFormat::Format1;
  std::vector<MidiTrack> tracks;
  std::int16_t division = 0;  // ticks per quarter note (the reader refuses 0 and SMPTE)
  bool operator==(const MidiFile&) const = default;
};

enum class DataBytes : std::uint8_t { NoStatus, One, Two, System };

// Data-byte class of a status byte: 0x80-0xBF and 0xE0-0xEF two, 0xC0-0xDF one,
// 0xF0-0xFF system, below 0x80 no status.
DataBytes smf_data_byte_count(std::uint8_t status);

// Channel 0-15 of a message whose first byte is 0x80-0xEF; none for a system message.
// Never given an empty message or one whose first byte is below 0x80.
std::optional<std::uint8_t> smf_status_channel(const std::vector<std::uint8_t>& bytes);

}  // namespace lum::tenlo
