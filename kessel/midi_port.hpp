#pragma once
// MIDI input ports of the system: the ALSA sequencer, or JACK when ALSA is absent.
// Port names are published without their client prefix ("Keyboard", not
// "client:Keyboard"), so that several ports can share a name.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "src/util/error.hpp"

class RtMidiIn;

namespace lum::kessel {

struct MidiPortInfo {
  unsigned number = 0;    // the system's port number
  std::string name;       // without the client prefix
  std::string full_name;  // as the system names it
};

// The port name of a system port name: the text after the first colon, without the
// ALSA address (" 20:0") at its end.
std::string short_port_name(std::string_view full_name);

// One input client: lists the ports and opens one of them. Closing (destruction)
// stops the callback before it returns.
class MidiInPort {
 public:
  // Called on the MIDI system's thread with the bytes of one message.
  using Callback = std::function<void(std::span<const std::uint8_t>)>;

  // On the ALSA sequencer, else on a running JACK server; with neither it lists no
  // ports and opens none.
  static MidiInPort create();
  MidiInPort(MidiInPort&&) noexcept;
  MidiInPort& operator=(MidiInPort&&) noexcept;
  ~MidiInPort();

  // Ports whose names cannot be read are left out.
  std::vector<MidiPortInfo> ports();
  // Opens a port, passing every kind of message to `callback`. Errors carry the
  // system's text.
  Status open(unsigned number, Callback callback);
  // "ALSA", "JACK", or why there is neither.
  const char* system() const;

 private:
  struct Impl;
  explicit MidiInPort(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace lum::kessel
