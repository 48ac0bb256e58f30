#pragma once
// The text form of MIDI messages that the logs print, for example
// "ChanHighLvlMsg { channel: 0, msg: NoteOn { pitch: 60, vel: 100, len: None } }".
#include <string>

#include "narvo/high_lvl_msg.hpp"

namespace lum::narvo {

std::string to_text(const HighLvlMsg& msg);
std::string to_text(const ChanHighLvlMsg& msg);

}  // namespace lum::narvo
