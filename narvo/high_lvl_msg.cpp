/*
 * Decodes raw channel messages into typed, normalised ones, with helpers for 7-bit values and the
 * 14-bit pitch bend.
 */
#include "narvo/high_lvl_msg.hpp"

#include <fmt/format.h>

#include "src/util/error.hpp"

namespace lum::narvo {

float unit_value(std::uint8_t byte) { return static_cast<float>(byte) / 127.0f; }

float pitch_bend_semitones(std::uint8_t d1, std::uint8_t d2) {
  const int v = int{d2} * 128 + int{d1};
  float x = static_cast<float>(v) / 16383.0f;
  x = x + -0.500030517578125f;
  // The halves differ in step size so that both ends and the centre are exact.
  if (x > 0.0f) {
    x = x / 0.499969482421875f;
  } else {
    x = x / 0.500030517578125f;
  }
  return x * 12.0f;
}

ChanHighLvlMsg to_high_lvl(LowLvlMsg m) {
  // Anything that fails is_channel_status stops the program through panic instead of being
  // decoded.
  if (!is_channel_status(m.status)) panic(fmt::format("not a MIDI channel status: {:#04x}", m.status));
  const auto channel = static_cast<std::uint8_t>(m.status & 0x0F);
  // data1 is widened to int16 for the pitch fields.
  const auto pitch = static_cast<std::int16_t>(m.data1);
  auto wrap = [&](HighLvlMsg msg) { return ChanHighLvlMsg{channel, std::move(msg)}; };
  switch (m.status >> 4) {
    case 0x8: return wrap(NoteOff{pitch, m.data2});
    case 0x9:
      // A note-on with velocity 0 is decoded as a note-off with release velocity 0.
      if (m.data2 == 0) return wrap(NoteOff{pitch, 0});
      return wrap(NoteOn{pitch, m.data2, std::nullopt});
    case 0xA: return wrap(PolyphonicAftertouch{pitch, unit_value(m.data2)});
    case 0xB: return wrap(ControlChange{m.data1, unit_value(m.data2)});
    case 0xC: return wrap(ProgramChange{m.data1});
    case 0xD: return wrap(ChannelAftertouch{unit_value(m.data1)});
    // Kinds 0x8 to 0xD return above, so the remaining channel kind, 0xE, is pitch bend.
    default: return wrap(PitchBend{pitch_bend_semitones(m.data1, m.data2)});
  }
}

}  // namespace lum::narvo
