/*
 * Turns the high-level MIDI message variants into the struct-like text the logs print. Text has
 * one call operator per alternative of HighLvlMsg, and std::visit picks the one for the held
 * value. The channel form wraps that text with its channel number. Float fields go through num,
 * while integer fields print as they are.
 */
#include "narvo/msg_text.hpp"

#include <fmt/format.h>

#include "src/util/ron/writer.hpp"

namespace lum::narvo {
namespace {

// Shortest round-trip digits, whole numbers with ".0".
std::string num(float v) { return ron::format_f32(v); }

struct Text {
  std::string operator()(const NoteOn& m) const {
    // An unset length prints None and a length of 480 prints Some(480); doubled braces are fmt's
    // literal braces.
    const std::string len = m.len ? fmt::format("Some({})", *m.len) : std::string("None");
    return fmt::format("NoteOn {{ pitch: {}, vel: {}, len: {} }}", m.pitch, m.vel, len);
  }
  std::string operator()(const NoteOff& m) const {
    return fmt::format("NoteOff {{ pitch: {}, vel: {} }}", m.pitch, m.vel);
  }
  std::string operator()(const ControlChange& m) const {
    return fmt::format("ControlChange {{ cc: {}, val: {} }}", m.cc, num(m.val));
  }
  std::string operator()(const ProgramChange& m) const { return fmt::format("ProgramChange {{ prog: {} }}", m.prog); }
  std::string operator()(const PitchBend& m) const {
    return fmt::format("PitchBend {{ semitones: {} }}", num(m.semitones));
  }
  std::string operator()(const PolyphonicAftertouch& m) const {
    return fmt::format("PolyphonicAftertouch {{ pitch: {}, val: {} }}", m.pitch, num(m.val));
  }
  std::string operator()(const ChannelAftertouch& m) const {
    return fmt::format("ChannelAftertouch {{ val: {} }}", num(m.val));
  }
};

}  // namespace

std::string to_text(const HighLvlMsg& msg) { return std::visit(Text{}, msg); }

std::string to_text(const ChanHighLvlMsg& msg) {
  return fmt::format("ChanHighLvlMsg {{ channel: {}, msg: {} }}", msg.channel, to_text(msg.msg));
}

}  // namespace lum::narvo
