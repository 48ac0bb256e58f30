#pragma once
// What the run asks of its MIDI input once per rendered frame: the messages due in the
// frame and the musical position that expressions read as MidiBeat, MidiBar, BarTime.
#include <vector>

#include "narvo/high_lvl_msg.hpp"

namespace lum::input {

class MidiSource {
 public:
  virtual ~MidiSource() = default;
  // The messages due in this frame, in due order.
  virtual std::vector<narvo::ChanHighLvlMsg> update() = 0;
  virtual float midi_beat() const = 0;  // position within the beat, 0 to below 1
  virtual float midi_bar() const = 0;   // position within the four-beat bar
  virtual float bar_time() const = 0;   // bars from the clip start
};

}  // namespace lum::input
