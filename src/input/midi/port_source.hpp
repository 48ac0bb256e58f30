#pragma once
// A MIDI input port as the run's MIDI source. The system's MIDI thread decodes each
// message and queues it; every frame takes what has arrived. Its positions are 0.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kessel/midi_port.hpp"
#include "src/input/midi/midi_source.hpp"
#include "src/util/error.hpp"

namespace lum::input {

// Carries messages from the port's thread to the main thread; unbounded.
class MidiMessageQueue {
 public:
  void send(const narvo::ChanHighLvlMsg& msg);
  // Everything queued so far, in arrival order; never waits for more.
  std::vector<narvo::ChanHighLvlMsg> take_all();

 private:
  std::mutex mutex_;
  std::vector<narvo::ChanHighLvlMsg> messages_;
};

// The port's callback: a channel message of 1 (program change only), 2 or 3 bytes is
// decoded and sent; system messages and anything else are dropped.
void on_midi_message(std::span<const std::uint8_t> bytes, MidiMessageQueue& queue);

// "name" or "name:index" (split at the first colon; index 0 when absent). Errors under
// the context "midi port index".
struct MidiPortValue {
  std::string name;
  std::size_t index = 0;
};
Result<MidiPortValue> parse_midi_port_value(std::string_view value);

// The index-th port named exactly `name` (case-sensitive).
std::optional<kessel::MidiPortInfo> find_port_by_name(std::span<const kessel::MidiPortInfo> ports,
                                                      std::string_view name, std::size_t index);

class MidiPortSource final : public MidiSource {
 public:
  MidiPortSource(std::shared_ptr<MidiMessageQueue> queue, kessel::MidiInPort port);
  ~MidiPortSource() override;

  std::vector<narvo::ChanHighLvlMsg> update() override { return queue_->take_all(); }
  float midi_beat() const override { return 0.0f; }
  float midi_bar() const override { return 0.0f; }
  float bar_time() const override { return 0.0f; }

 private:
  std::shared_ptr<MidiMessageQueue> queue_;
  // Declared last, closed first: no message is sent after the queue is released.
  std::optional<kessel::MidiInPort> port_;
};

// Chooses the port the value names and opens it; a port named by the whole value (a
// name with a colon) comes before "name:index". Errors: the index's, "midi input
// port '<name>' not found" (with the ports there are), "midi connect: <system text>".
// A MIDI server that does not answer in time counts as absent; when `stop` is set while
// it is waited for, there is no source (null) and no error.
Result<std::unique_ptr<MidiPortSource>> open_midi_port(std::string_view value, const std::atomic<bool>& stop,
                                                       kessel::MidiServerTimes times = {});

}  // namespace lum::input
