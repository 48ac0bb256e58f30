/*
 * Serializes a MidiFile into SMF bytes: a fixed MThd header, then each track's events encoded into
 * their own buffer so the MTrk chunk can be prefixed with its byte length. Deltas and meta lengths
 * use the shortest VLQ, and message bytes are copied as stored, so status bytes are written in
 * full and running status never appears. The two helpers build events whose meta length matches
 * the data.
 */
#include "tenlo/smf_writer.hpp"

namespace lum::tenlo {

namespace {

void put_vlq(std::vector<std::uint8_t>& out, std::uint64_t v) {
  // Ten 7-bit groups cover all 64 bits of v.
  std::uint8_t groups[10];
  int n = 0;
  do {
    groups[n++] = static_cast<std::uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v);
  while (n > 1) out.push_back(groups[--n] | 0x80);
  out.push_back(groups[0]);
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // Big-endian: 6 gives 00 00 00 06.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

}  // namespace

std::vector<std::uint8_t> write_midi_data(const MidiFile& file) {
  std::vector<std::uint8_t> out{'M', 'T', 'h', 'd'};
  put_u32(out, 6);
  put_u16(out, static_cast<std::uint16_t>(file.format));
  // The track count is cut to 16 bits; division keeps its bit pattern, so 480 gives 01 E0.
  put_u16(out, static_cast<std::uint16_t>(file.tracks.size()));
  put_u16(out, static_cast<std::uint16_t>(file.division));
  for (const auto& track : file.tracks) {
    std::vector<std::uint8_t> body;
    for (const auto& e : track.events) {
      put_vlq(body, e.delta);
      if (const auto* msg = std::get_if<SmfMessage>(&e.body)) {
        body.insert(body.end(), msg->bytes.begin(), msg->bytes.end());
      } else {
        const auto& meta = std::get<SmfMetaEvent>(e.body);
        body.push_back(0xFF);
        body.push_back(meta.kind == MetaKind::Unknown ? 0x60 : static_cast<std::uint8_t>(meta.kind));
        // The length written comes from data.size(); the event's length field is not read.
        put_vlq(body, meta.data.size());
        body.insert(body.end(), meta.data.begin(), meta.data.end());
      }
    }
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    // Written after the body is complete, because the chunk length must come before the events.
    put_u32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

SmfEvent message_event(std::uint64_t delta, std::vector<std::uint8_t> bytes) {
  return {delta, SmfMessage{std::move(bytes)}};
}

SmfEvent meta_event(std::uint64_t delta, MetaKind kind, std::vector<std::uint8_t> data) {
  // Taken before data is moved, so length equals data.size().
  const auto length = data.size();
  return {delta, SmfMetaEvent{kind, length, std::move(data)}};
}

}  // namespace lum::tenlo
