#include "kessel/midi_port.hpp"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <cctype>

#include "src/util/log.hpp"

namespace lum::kessel {
namespace {

constexpr std::string_view log_target = "lumatrope::kessel::midi_port";
constexpr const char* client_name = "lumo";

// " <client>:<port>" at the end of an ALSA name.
std::size_t alsa_address_start(std::string_view s) {
  const std::size_t space = s.rfind(' ');
  if (space == std::string_view::npos) return s.size();
  const std::string_view tail = s.substr(space + 1);
  const std::size_t colon = tail.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == tail.size()) return s.size();
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (i != colon && !std::isdigit(static_cast<unsigned char>(tail[i]))) return s.size();
  return space;
}

void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

// Whether the ALSA sequencer can be opened, asked quietly: RtMidi would print its own
// and ALSA's complaints before it throws.
bool alsa_sequencer_available() {
  snd_lib_error_set_handler(&quiet_alsa);
  snd_seq_t* seq = nullptr;
  const bool ok = snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) >= 0;
  if (ok) snd_seq_close(seq);
  snd_lib_error_set_handler(nullptr);
  return ok;
}

void quiet_jack(const char*) {}

// Whether a JACK server runs. JACK's own messages are silenced for good: they would only
// repeat, on stderr, what the errors of this layer say.
bool jack_server_available() {
  jack_set_error_function(&quiet_jack);
  jack_set_info_function(&quiet_jack);
  jack_client_t* client = jack_client_open(client_name, JackNoStartServer, nullptr);
  if (client == nullptr) return false;
  jack_client_close(client);
  return true;
}

}  // namespace

std::string short_port_name(std::string_view full_name) {
  const std::size_t colon = full_name.find(':');
  if (colon == std::string_view::npos) return std::string(full_name);
  std::string_view rest = full_name.substr(colon + 1);
  return std::string(rest.substr(0, alsa_address_start(rest)));
}

struct MidiInPort::Impl {
  std::unique_ptr<RtMidiIn> in;
  RtMidi::Api api = RtMidi::UNSPECIFIED;
  Callback callback;
  // The last error the system reported since it was cleared (RtMidi reports through
  // this callback instead of throwing once it is set).
  std::string error;

  // The client (and with it the system's thread) goes before the callback it calls.
  ~Impl() { in.reset(); }

  static void on_error(RtMidiError::Type type, const std::string& text, void* self) {
    if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) {
      LUM_DEBUG("{}", text);
      return;
    }
    static_cast<Impl*>(self)->error = text;
  }
  static void on_message(double, std::vector<unsigned char>* bytes, void* self) {
    if (bytes != nullptr) static_cast<Impl*>(self)->callback(std::span<const std::uint8_t>(*bytes));
  }
};

MidiInPort::MidiInPort(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MidiInPort::MidiInPort(MidiInPort&&) noexcept = default;
MidiInPort& MidiInPort::operator=(MidiInPort&&) noexcept = default;
MidiInPort::~MidiInPort() = default;

MidiInPort MidiInPort::create() {
  auto impl = std::make_unique<Impl>();
  // RtMidi's default constructor throws when ALSA is absent instead of trying JACK, and
  // its constructors complain on stderr: each system is asked quietly first.
  for (RtMidi::Api api : {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK}) {
    if (!(api == RtMidi::LINUX_ALSA ? alsa_sequencer_available() : jack_server_available())) continue;
    try {
      impl->in = std::make_unique<RtMidiIn>(api, client_name);
      impl->api = api;
      impl->in->setErrorCallback(&Impl::on_error, impl.get());
      break;
    } catch (const RtMidiError& e) {
      LUM_DEBUG("{} MIDI not available: {}", RtMidi::getApiDisplayName(api), e.getMessage());
    }
  }
  return MidiInPort(std::move(impl));
}

std::vector<MidiPortInfo> MidiInPort::ports() {
  std::vector<MidiPortInfo> out;
  if (!impl_->in) return out;
  const unsigned n = impl_->in->getPortCount();
  for (unsigned i = 0; i < n; ++i) {
    std::string full = impl_->in->getPortName(i);
    if (full.empty()) continue;
    out.push_back({i, short_port_name(full), std::move(full)});
  }
  return out;
}

Status MidiInPort::open(unsigned number, Callback callback) {
  if (!impl_->in) return fail("invalid port");
  impl_->callback = std::move(callback);
  impl_->error.clear();
  try {
    impl_->in->ignoreTypes(false, false, false);
    impl_->in->setCallback(&Impl::on_message, impl_.get());
    impl_->in->openPort(number, "lumo input");
  } catch (const RtMidiError& e) {
    return fail(e.getMessage());
  }
  if (!impl_->error.empty() || !impl_->in->isPortOpen())
    return fail(impl_->error.empty() ? std::string("invalid port") : impl_->error);
  return {};
}

const char* MidiInPort::system() const {
  if (!impl_->in) return "no ALSA sequencer and no JACK server";
  return impl_->api == RtMidi::LINUX_ALSA ? "ALSA" : "JACK";
}

}  // namespace lum::kessel
