/*
 * Builds Standard MIDI File bytes from parts: header gives the MThd chunk, track wraps a body in
 * an MTrk chunk with a big-endian length, and cat joins the pieces.
 */
#pragma once
// Hand-made SMF byte strings for the reader's tests.
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace lum::tenlo::smf_bytes {

using Bytes = std::vector<std::uint8_t>;

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes header(std::uint8_t format, std::uint16_t tracks, std::uint16_t division = 96) {
  // The header length is always 6 and format takes the low byte of its 16-bit field; tracks 2 with
  // division 96 give 00 02 00 60.
  return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, format, static_cast<std::uint8_t>(tracks >> 8),
          static_cast<std::uint8_t>(tracks), static_cast<std::uint8_t>(division >> 8),
          static_cast<std::uint8_t>(division)};
}

// A track chunk declaring `length` bytes (the body's size unless given).
inline Bytes track(const Bytes& body, long length = -1) {
  // An explicit length can differ from the body, e.g. track(end_of_track, 100) declares 100 bytes
  // but holds 4.
  const auto n = static_cast<std::uint32_t>(length < 0 ? body.size() : static_cast<std::size_t>(length));
  Bytes out{'M', 'T', 'r', 'k', static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
            static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Delta time 0, then meta event 2F with length 0.
inline const Bytes end_of_track{0x00, 0xFF, 0x2F, 0x00};

}  // namespace lum::tenlo::smf_bytes
