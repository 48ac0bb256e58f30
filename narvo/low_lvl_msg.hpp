#pragma once
// A MIDI channel message in its three-byte wire form, as a port delivers it and as a
// song stores its notes.
#include <cstdint>

namespace lum::narvo {

struct LowLvlMsg {
  // High nibble: the kind (0x8 note off .. 0xE pitch bend); low nibble: the channel.
  std::uint8_t status = 0;
  std::uint8_t data1 = 0;
  // 0 for the kinds with one data byte (program change, channel aftertouch).
  std::uint8_t data2 = 0;

  friend bool operator==(const LowLvlMsg&, const LowLvlMsg&) = default;
};

// A status byte of a channel message (0x80-0xEF); 0xF0-0xFF are system messages.
constexpr bool is_channel_status(std::uint8_t status) { return status >= 0x80 && status < 0xF0; }

}  // namespace lum::narvo
