#pragma once
// MIDI input ports of the system: the ALSA sequencer, or JACK when ALSA is absent.
// Port names are published without their client prefix ("Keyboard", not
// "client:Keyboard"), so that several ports can share a name.
// A JACK server that stops answering (a stopped process) never holds the caller: every
// call into it is waited for a bounded time, and no longer than a stop is asked for.
#include <atomic>
#include <chrono>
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

// How long a MIDI server is waited for: each call while a port is chosen and opened,
// and its closing.
struct MidiServerTimes {
  std::chrono::milliseconds answer{2000};
  std::chrono::milliseconds close{1000};
};

// One input client: lists the ports and opens one of them. Closing (destruction)
// stops the callback before it returns, or gives the client up when its server does
// not answer within the closing time.
class MidiInPort {
 public:
  // Called on the MIDI system's thread with the bytes of one message.
  using Callback = std::function<void(std::span<const std::uint8_t>)>;

  // On the ALSA sequencer, else on a running JACK server; with neither it lists no
  // ports and opens none. A JACK server that does not answer in time counts as absent
  // (logged as a warning); so does one whose wait `stop` cut short. `stop` must outlive
  // the calls of ports and open.
  static MidiInPort create(const std::atomic<bool>& stop, MidiServerTimes times = {});
  MidiInPort(MidiInPort&&) noexcept;
  MidiInPort& operator=(MidiInPort&&) noexcept;
  ~MidiInPort();

  // Ports whose names cannot be read are left out.
  std::vector<MidiPortInfo> ports();
  // Opens a port, passing every kind of message to `callback`. Errors carry the
  // system's text. Losing the server later is logged once, as an error; no message
  // comes after that.
  Status open(unsigned number, Callback callback);
  // "ALSA", "JACK", or why there is neither.
  const char* system() const;
  // Whether a wait for the server was cut short by the stop flag.
  bool stopped() const;

 private:
  struct Impl;
  explicit MidiInPort(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace lum::kessel
