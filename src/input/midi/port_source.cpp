/*
 * Connects a MIDI input port to the run: the port's thread decodes raw messages and pushes them
 * onto a locked queue, and each frame's update swaps the whole queue out. Choosing the port first
 * tries the whole value as a name, then splits it into a name and an index among ports of that
 * name. Opening can be cut short by the stop flag, which yields a null source with no error.
 */
#include "src/input/midi/port_source.hpp"

#include <limits>

#include "narvo/low_lvl_msg.hpp"
#include "src/util/log.hpp"

namespace lum::input {
namespace {

constexpr std::string_view log_target = "lumatrope::input::midi";

// Digits only, with one optional leading '+'; no sign, spaces or empty text.
Result<std::size_t> parse_index(std::string_view text) {
  if (text.empty()) return fail("cannot parse integer from empty string");
  std::string_view digits = text;
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return fail("invalid digit found in string");
  std::size_t v = 0;
  bool overflow = false;
  for (char c : digits) {
    if (c < '0' || c > '9') return fail("invalid digit found in string");
    const auto d = static_cast<std::size_t>(c - '0');
    // This test is true exactly when v * 10 + d would pass the size_t maximum. The loop keeps
    // going after an overflow, so a later non-digit is reported as an invalid digit rather than as
    // too large.
    if (v > (std::numeric_limits<std::size_t>::max() - d) / 10) overflow = true;
    v = v * 10 + d;
  }
  if (overflow) return fail("number too large to fit in target type");
  return v;
}

std::string port_listing(std::span<const kessel::MidiPortInfo> ports, const char* system) {
  if (ports.empty()) return fmt::format("no MIDI input ports ({})", system);
  std::string out = fmt::format("MIDI input ports ({}):", system);
  for (const auto& p : ports) out += fmt::format("\n  {} ({})", p.name, p.full_name);
  return out;
}

}  // namespace

void MidiMessageQueue::send(const narvo::ChanHighLvlMsg& msg) {
  std::lock_guard lock(mutex_);
  messages_.push_back(msg);
}

// The result vector is created before the lock, and the swap under the lock leaves the queue empty
// for the port's thread.
std::vector<narvo::ChanHighLvlMsg> MidiMessageQueue::take_all() {
  std::vector<narvo::ChanHighLvlMsg> out;
  std::lock_guard lock(mutex_);
  out.swap(messages_);
  return out;
}

void on_midi_message(std::span<const std::uint8_t> bytes, MidiMessageQueue& queue) {
  narvo::LowLvlMsg m;
  // Two-byte messages get a zero third byte, so they decode like the three-byte form.
  switch (bytes.size()) {
    case 3: m = {bytes[0], bytes[1], bytes[2]}; break;
    case 2: m = {bytes[0], bytes[1], 0}; break;
    case 1:
      // A lone status byte is a message only as a program change; clock and sensing are dropped.
      if ((bytes[0] & 0xF0) != 0xC0) return;
      m = {bytes[0], 0, 0};
      break;
    default: return;  // system exclusive, empty
  }
  // Time code, song position and other system messages have no decoded form.
  if (!narvo::is_channel_status(m.status)) return;
  queue.send(narvo::to_high_lvl(m));
}

Result<MidiPortValue> parse_midi_port_value(std::string_view value) {
  const std::size_t colon = value.find(':');
  // With no colon the whole value is the name and the index is 0.
  if (colon == std::string_view::npos) return MidiPortValue{std::string(value), 0};
  // Only the first colon splits: "a:b:2" gives name "a" and index text "b:2", which fails as an
  // invalid digit.
  const std::size_t index = LUM_TRY_CTX(parse_index(value.substr(colon + 1)), "midi port index");
  return MidiPortValue{std::string(value.substr(0, colon)), index};
}

std::optional<kessel::MidiPortInfo> find_port_by_name(std::span<const kessel::MidiPortInfo> ports,
                                                      std::string_view name, std::size_t index) {
  // Counts down through the ports that match: index 1 returns the second port with that name.
  for (const auto& p : ports) {
    if (p.name != name) continue;
    if (index == 0) return p;
    --index;
  }
  return std::nullopt;
}

MidiPortSource::MidiPortSource(std::shared_ptr<MidiMessageQueue> queue, kessel::MidiInPort port)
    : queue_(std::move(queue)), port_(std::move(port)) {}

MidiPortSource::~MidiPortSource() { port_.reset(); }

Result<std::unique_ptr<MidiPortSource>> open_midi_port(std::string_view value, const std::atomic<bool>& stop,
                                                       kessel::MidiServerTimes times) {
  kessel::MidiInPort port = kessel::MidiInPort::create(stop, times);
  const std::vector<kessel::MidiPortInfo> ports = port.ports();
  // The stop flag was set while the server was being waited for: there is no source and no error.
  if (port.stopped()) return nullptr;
  // A port whose own name holds a colon (JACK allows one) could not be named otherwise.
  MidiPortValue wanted{std::string(value), 0};
  auto chosen = find_port_by_name(ports, wanted.name, 0);
  if (!chosen) {
    wanted = LUM_TRY(parse_midi_port_value(value));
    chosen = find_port_by_name(ports, wanted.name, wanted.index);
  }
  if (!chosen)
    return std::unexpected(Error(fmt::format("midi input port '{}' not found", wanted.name))
                               .caused_by(port_listing(ports, port.system())));

  auto queue = std::make_shared<MidiMessageQueue>();
  // The callback holds the sending end; the queue outlives the port in the source.
  auto send = [q = queue](std::span<const std::uint8_t> bytes) { on_midi_message(bytes, *q); };
  // A failed open after the stop flag was set counts as a stop, not as a connect error.
  if (auto opened = port.open(chosen->number, std::move(send)); !opened) {
    if (port.stopped()) return nullptr;
    return fail("midi connect: " + opened.error().joined());
  }
  LUM_INFO("midi input port: {} ({})", chosen->full_name, port.system());
  return std::make_unique<MidiPortSource>(std::move(queue), std::move(port));
}

}  // namespace lum::input
