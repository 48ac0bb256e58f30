/*
 * Parses Standard MIDI Files. read_smf checks the header, skipping a RIFF wrapper. Each MTrk chunk
 * then goes to a fresh TrackReader, which reads delta and event pairs until the byte count it
 * rebuilds from the parsed values reaches the chunk's declared length. An error at any step ends
 * the whole read. read_midi_file and read_midi_data differ only in the SmfInput they build.
 */
#include "tenlo/smf_reader.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "src/util/fd.hpp"
#include "src/util/regular_file.hpp"
#include "src/util/text_decode.hpp"
#include "tenlo/smf_input.hpp"

namespace lum::tenlo {

// Listed type bytes become the enumerator of the same value; any other, e.g. 0x60, gives Unknown,
// and that byte is lost.
MetaKind meta_kind_from_byte(std::uint8_t type) {
  switch (type) {
    case 0x00: case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07:
    case 0x20: case 0x21: case 0x2F: case 0x51: case 0x54: case 0x58: case 0x59: case 0x7F:
      return static_cast<MetaKind>(type);
    default:
      return MetaKind::Unknown;
  }
}

// 0xF0-0xFF is tested first, so 0xE2 reaches the final Two and 0xC5 gives One.
DataBytes smf_data_byte_count(std::uint8_t status) {
  if (status < 0x80) return DataBytes::NoStatus;
  if (status >= 0xF0) return DataBytes::System;
  if (status >= 0xC0 && status <= 0xDF) return DataBytes::One;
  return DataBytes::Two;
}

std::optional<std::uint8_t> smf_status_channel(const std::vector<std::uint8_t>& bytes) {
  // Example: 0x93 gives channel 3, and 0xF0 gives none.
  if (bytes.front() >= 0xF0) return std::nullopt;
  return static_cast<std::uint8_t>(bytes.front() & 0x0F);
}

namespace {

using Unexpected = std::unexpected<SmfReadError>;

Unexpected invalid_file(const char* text) { return Unexpected(InvalidSmfFile{text}); }

// Length of the shortest variable-length encoding of v (0 takes one byte).
std::uint64_t vlq_size(std::uint64_t v) {
  std::uint64_t n = 1;
  while (v >>= 7) ++n;
  return n;
}

// ISO-8859-1: every byte is the code point of the same number.
std::string latin1_text(const std::vector<std::uint8_t>& data) {
  std::string out;
  out.reserve(data.size());
  for (const std::uint8_t b : data) append_utf8(out, b);
  return out;
}

struct VlqFailure {
  bool too_long = false;
  IoError io;
};

// Nine groups give 63 bits, which fit in 64. A ninth byte that still has its high bit set fails as
// too long. Example: 0x81 0x48 gives (1 << 7) | 0x48 = 200.
std::expected<std::uint64_t, VlqFailure> read_vlq(SmfInput& in) {
  std::uint64_t v = 0;
  for (int i = 0; i < 9; ++i) {
    auto b = in.byte();
    if (!b) return std::unexpected(VlqFailure{false, std::move(b).error()});
    v = (v << 7) | (*b & 0x7F);
    if (!(*b & 0x80)) return v;
  }
  return std::unexpected(VlqFailure{true, {}});
}

template <std::size_t N>
std::expected<std::array<std::uint8_t, N>, SmfReadError> read_exact(SmfInput& in) {
  std::array<std::uint8_t, N> out{};
  for (auto& b : out) {
    auto r = in.byte();
    // The byte's IoError becomes the IoError alternative of SmfReadError.
    if (!r) return Unexpected(std::move(r).error());
    b = *r;
  }
  return out;
}

class TrackReader {
 public:
  explicit TrackReader(SmfInput& in) : in_(in) {}

  std::expected<MidiTrack, SmfReadError> read(std::uint32_t length) {
    std::uint64_t count = 0;
    // The loop runs at least once. The read ends when the count equals length, and it fails as
    // soon as an event would pass that length.
    do {
      auto delta = read_vlq(in_);
      if (!delta) {
        if (delta.error().too_long) return invalid_file("Variable length value too long");
        return Unexpected(std::move(delta).error().io);
      }
      auto first = in_.byte();
      if (!first) return Unexpected(std::move(first).error());
      auto body = *first == 0xFF ? read_meta(*delta) : read_message(*first, *delta);
      if (!body) return Unexpected(std::move(body).error());
      // Example: delta 200 (2 bytes) followed by a 3-byte note-on adds 5.
      count += vlq_size(*delta) + *body;
      if (count > length) return invalid_file("Invalid MIDI file");
    } while (count < length);
    return std::move(track_);
  }

 private:
  // Each reader appends its event (delta set by the caller) and gives its byte count.
  std::expected<std::uint64_t, SmfReadError> read_meta(std::uint64_t delta) {
    auto type = in_.byte();
    if (!type) return Unexpected(MetaError{std::move(type).error()});
    auto length = read_vlq(in_);
    // A failed length read gives this OtherErr whatever the cause, dropping the IoError.
    if (!length) return Unexpected(MetaError{OtherErr{"Couldn't read time for meta command"}});
    SmfMetaEvent meta{meta_kind_from_byte(*type), *length, {}};
    if (auto r = in_.append(meta.data, *length, stream_ended_early); !r)
      return Unexpected(MetaError{std::move(r).error()});
    // A repeated notice or name replaces the earlier one.
    if (meta.kind == MetaKind::CopyrightNotice) track_.copyright = latin1_text(meta.data);
    if (meta.kind == MetaKind::TrackName) track_.name = latin1_text(meta.data);
    // The 2 is the 0xFF byte and the type byte. Example: a track name of 4 bytes gives 2 + 1 + 4 =
    // 7.
    const std::uint64_t size = 2 + vlq_size(*length) + *length;
    track_.events.push_back({delta, std::move(meta)});
    return size;
  }

  std::expected<std::uint64_t, SmfReadError> read_message(std::uint8_t first, std::uint64_t delta) {
    SmfMessage msg;
    std::uint64_t saved = 0;  // the status byte that running status did not repeat
    std::size_t data_bytes = 0;
    if (first >= 0x80) {
      msg.bytes.push_back(first);
      // Every status byte, system ones included, becomes the running status; meta events leave it
      // unchanged.
      running_ = first;
      switch (smf_data_byte_count(first)) {
        case DataBytes::Two: data_bytes = 2; break;
        case DataBytes::One: data_bytes = 1; break;
        default: {
          // A system message takes bytes up to and including the next 0xF7, with no length read
          // first.
          std::uint8_t b = 0;
          do {
            auto r = in_.byte();
            if (!r) return Unexpected(MidiError{std::move(r).error()});
            b = *r;
            msg.bytes.push_back(b);
          } while (b != 0xF7);
        }
      }
    } else {
      switch (smf_data_byte_count(running_)) {
        case DataBytes::System:
          return Unexpected(MidiError{OtherErr{"Running status not permitted with meta and sysex event"}});
        // running_ starts at 0 in each track, so data bytes before any status fail as
        // InvalidStatus(0).
        case DataBytes::NoStatus: return Unexpected(MidiError{InvalidStatus{running_}});
        case DataBytes::Two: data_bytes = 1; break;
        case DataBytes::One: data_bytes = 0; break;
      }
      // Example: running status 0x90 and data bytes 0x3C 0x40 give {0x90, 0x3C, 0x40}, which
      // occupied 2 bytes in the file.
      msg.bytes = {running_, first};
      saved = 1;
    }
    for (std::size_t i = 0; i < data_bytes; ++i) {
      auto r = in_.byte();
      if (!r) return Unexpected(MidiError{std::move(r).error()});
      msg.bytes.push_back(*r);
    }
    const std::uint64_t size = msg.bytes.size() - saved;
    track_.events.push_back({delta, std::move(msg)});
    return size;
  }

  SmfInput& in_;
  MidiTrack track_;
  std::uint8_t running_ = 0;  // first byte of the track's latest message
};

SmfResult read_smf(SmfInput& in) {
  auto header = LUM_TRY(read_exact<14>(in));
  // 14 bytes already read plus these 6 skip the 20-byte RIFF prefix that comes before the MThd
  // chunk.
  if (std::memcmp(header.data(), "RIFF", 4) == 0) {
    LUM_TRY(read_exact<6>(in));
    header = LUM_TRY(read_exact<14>(in));
  }
  if (std::memcmp(header.data(), "MThd", 4) != 0) return invalid_file("Invalid header magic");
  // Only the low byte of the big-endian format field is checked.
  if (header[9] > 2) return invalid_file("Invalid format bytes");
  MidiFile file;
  file.format = static_cast<MidiFileFormat>(header[9]);
  const auto track_count = static_cast<std::uint16_t>(header[10] << 8 | header[11]);
  // Example: bytes 0x01 0xE0 give 480 ticks; a set high bit (SMPTE) makes the value negative.
  file.division = static_cast<std::int16_t>(header[12] << 8 | header[13]);
  // Every tick conversion divides by it; SMPTE time codes are not interpreted.
  if (file.division <= 0) return invalid_file("Division must be a positive number of ticks per quarter note");
  // A track takes at least 8 bytes: the count cannot reserve more than the file holds.
  const std::uint64_t fits = in.remaining().value_or(0) / 8;
  // With an unknown size this reserves nothing, and the vector grows as tracks are read.
  file.tracks.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(track_count, fits)));
  for (std::uint16_t t = 0; t < track_count; ++t) {
    const auto magic = LUM_TRY(read_exact<4>(in));
    if (std::memcmp(magic.data(), "MTrk", 4) != 0) return invalid_file("Invalid track magic");
    const auto len = LUM_TRY(read_exact<4>(in));
    const std::uint32_t length = std::uint32_t{len[0]} << 24 | std::uint32_t{len[1]} << 16 |
                                 std::uint32_t{len[2]} << 8 | std::uint32_t{len[3]};
    // A new TrackReader per chunk restarts running status and the byte count for each track.
    file.tracks.push_back(LUM_TRY(TrackReader(in).read(length)));
  }
  return file;
}

}  // namespace

SmfResult read_midi_data(std::span<const std::uint8_t> bytes) {
  SmfInput in(bytes);
  return read_smf(in);
}

SmfResult read_midi_file(const std::filesystem::path& path) {
  // Only a regular file: a FIFO would hold the start-up until a writer came, and a
  // device could be read without end.
  auto fd = open_regular_file_or_errno(path);
  if (!fd) {
    const RegularFileRefusal& why = fd.error();
    // A refusal with an errno becomes an Os error; otherwise its text becomes invalid data.
    return std::unexpected(SmfReadError(why.code != 0 ? os_error(why.code) : invalid_data(why.text)));
  }
  struct stat st{};
  std::optional<std::uint64_t> size;
  // If fstat fails the size stays unknown, so remaining() gives none and no reservation is capped
  // by it.
  if (::fstat(fd->get(), &st) == 0) size = static_cast<std::uint64_t>(st.st_size);
  // fd keeps the descriptor open through read_smf; SmfInput only borrows the number.
  SmfInput in(fd->get(), size);
  return read_smf(in);
}

}  // namespace lum::tenlo
