#include "kessel/midi_port.hpp"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <rtmidi/RtMidi.h>

#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "src/util/log.hpp"

namespace lum::kessel {
namespace {

constexpr std::string_view log_target = "lumatrope::kessel::midi_port";
constexpr const char* client_name = "lumo";
constexpr const char* input_port_name = "lumo input";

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

enum class Wait { timed_out, stopped };

// Runs calls into a MIDI server one after another on a thread of its own, so that a
// server that stops answering holds that thread and never the caller. The thread's
// state is shared: a thread given up keeps what it uses alive until it returns.
class ServerCalls {
 public:
  // `at_end` runs on the thread after the last call (it closes the client).
  explicit ServerCalls(std::function<void()> at_end) : state_(std::make_shared<State>()) {
    state_->at_end = std::move(at_end);
    thread_ = std::thread(&ServerCalls::serve, state_);
  }
  ServerCalls(const ServerCalls&) = delete;
  ServerCalls& operator=(const ServerCalls&) = delete;

  // Joins the thread once `at_end` has run, waiting at most `limit` for it; false
  // when the thread was given up instead.
  bool finish(std::chrono::milliseconds limit) {
    std::unique_lock lock(state_->mutex);
    state_->quit = true;
    state_->changed.notify_all();
    const bool ended = state_->changed.wait_for(lock, limit, [&] { return state_->ended; });
    lock.unlock();
    if (ended) {
      thread_.join();
      return true;
    }
    // Stuck inside the server's library, it cannot be joined; it owns its state.
    thread_.detach();
    return false;
  }
  ~ServerCalls() {
    if (thread_.joinable()) finish(std::chrono::milliseconds(0));
  }
  bool given_up() const { return given_up_.has_value(); }

  // The result of `call`, run on the thread and waited for at most `limit` and only
  // while `stop` is unset. Once a wait has failed, later calls fail at once.
  template <class F>
  std::expected<std::invoke_result_t<F>, Wait> call(F call, std::chrono::milliseconds limit,
                                                    const std::atomic<bool>& stop) {
    using T = std::invoke_result_t<F>;
    if (given_up_) return std::unexpected(*given_up_);
    auto out = std::make_shared<std::optional<T>>();
    std::unique_lock lock(state_->mutex);
    state_->calls.push_back([call = std::move(call), out]() mutable { out->emplace(call()); });
    const std::uint64_t mine = ++state_->posted;
    state_->changed.notify_all();
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    while (state_->finished < mine) {
      if (stop.load()) given_up_ = Wait::stopped;
      else if (Clock::now() >= deadline) given_up_ = Wait::timed_out;
      if (given_up_) return std::unexpected(*given_up_);
      // Short steps: the stop flag has no way to wake this wait.
      state_->changed.wait_until(lock, std::min(deadline, Clock::now() + std::chrono::milliseconds(50)));
    }
    return std::move(**out);
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> calls;
    std::uint64_t posted = 0, finished = 0;
    bool quit = false, ended = false;
    std::function<void()> at_end;
  };

  static void serve(std::shared_ptr<State> s) {
    std::unique_lock lock(s->mutex);
    for (;;) {
      s->changed.wait(lock, [&] { return s->quit || !s->calls.empty(); });
      if (s->calls.empty()) break;
      auto next = std::move(s->calls.front());
      s->calls.pop_front();
      lock.unlock();
      next();
      lock.lock();
      ++s->finished;
      s->changed.notify_all();
    }
    lock.unlock();
    s->at_end();
    lock.lock();
    s->ended = true;
    s->changed.notify_all();
  }

  std::shared_ptr<State> state_;
  std::thread thread_;
  std::optional<Wait> given_up_;
};

// A JACK client with one MIDI input port, shared by the calling thread, the server
// call thread and JACK's own threads (process and shut-down callbacks).
struct JackIn {
  jack_client_t* client = nullptr;
  std::vector<std::string> listed;  // the port names of the last listing
  MidiInPort::Callback callback;    // set before `port`
  std::string source;               // the connected port's name; set before `port`
  std::atomic<jack_port_t*> port{nullptr};
  std::atomic<bool> lost{false};

  static int on_process(jack_nframes_t frames, void* self) {
    auto* in = static_cast<JackIn*>(self);
    jack_port_t* port = in->port.load(std::memory_order_acquire);
    if (port == nullptr) return 0;
    void* buffer = jack_port_get_buffer(port, frames);
    const jack_nframes_t n = jack_midi_get_event_count(buffer);
    for (jack_nframes_t i = 0; i < n; ++i) {
      jack_midi_event_t e;
      if (jack_midi_event_get(&e, buffer, i) == 0 && e.size > 0)
        in->callback(std::span<const std::uint8_t>(e.buffer, e.size));
    }
    return 0;
  }

  // Called once by JACK when the server goes away; the client is dead from then on.
  static void on_shutdown(jack_status_t, const char* reason, void* self) {
    auto* in = static_cast<JackIn*>(self);
    if (in->lost.exchange(true)) return;
    const std::string why = reason != nullptr && *reason != '\0' ? reason : "the server went away";
    if (in->port.load(std::memory_order_acquire) != nullptr)
      LUM_ERROR("Error on MIDI input port {}: JACK server lost: {}; no more MIDI input", in->source, why);
    else
      LUM_ERROR("Error on MIDI input: JACK server lost: {}", why);
  }

  // On the server call thread.
  bool connect_client() {
    jack_client_t* c = jack_client_open(client_name, JackNoStartServer, nullptr);
    if (c == nullptr) return false;
    jack_on_info_shutdown(c, &JackIn::on_shutdown, this);
    if (jack_set_process_callback(c, &JackIn::on_process, this) != 0 || jack_activate(c) != 0) {
      jack_client_close(c);
      return false;
    }
    client = c;
    return true;
  }
  std::vector<std::string> list() {
    listed.clear();
    if (const char** names = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput)) {
      for (const char** n = names; *n != nullptr; ++n) listed.emplace_back(*n);
      jack_free(names);
    }
    return listed;
  }
  Status open(unsigned number, MidiInPort::Callback cb) {
    if (number >= listed.size()) return fail("invalid port");
    jack_port_t* p = jack_port_register(client, input_port_name, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (p == nullptr) return fail("JACK error creating port");
    callback = std::move(cb);
    source = listed[number];
    port.store(p, std::memory_order_release);
    const int connected = jack_connect(client, source.c_str(), jack_port_name(p));
    if (connected != 0 && connected != EEXIST) {
      // JACK's process thread may still hold the port: closing the client frees it.
      port.store(nullptr, std::memory_order_release);
      return fail("invalid port");  // gone since the listing
    }
    return {};
  }
  void close() {
    if (client == nullptr) return;
    jack_client_close(client);
    client = nullptr;
  }
};

}  // namespace

std::string short_port_name(std::string_view full_name) {
  const std::size_t colon = full_name.find(':');
  if (colon == std::string_view::npos) return std::string(full_name);
  std::string_view rest = full_name.substr(colon + 1);
  return std::string(rest.substr(0, alsa_address_start(rest)));
}

struct MidiInPort::Impl {
  const std::atomic<bool>* stop = nullptr;
  MidiServerTimes times;
  bool jack_silent = false;  // the JACK server stopped answering or a stop came
  bool was_stopped = false;

  // ALSA, through RtMidi.
  std::unique_ptr<RtMidiIn> alsa;
  Callback callback;
  // The last error the system reported since it was cleared (RtMidi reports through
  // this callback instead of throwing once it is set).
  std::string error;

  // JACK: the client lives on the call thread's side; closed by that thread.
  std::shared_ptr<JackIn> jack;
  std::unique_ptr<ServerCalls> jack_calls;

  // The client (and with it the system's thread) goes before the callback it calls.
  ~Impl() {
    alsa.reset();
    if (!jack_calls) return;
    // A server already given up on is not waited for again.
    if (!jack_calls->finish(jack_calls->given_up() ? std::chrono::milliseconds(0) : times.close) &&
        !jack_calls->given_up())
      LUM_WARN("the JACK server did not answer within {} ms: the MIDI client is left open", times.close.count());
  }

  // A wait that failed: the server counts as absent from now on.
  void gave_up(Wait w, std::string_view doing) {
    jack_silent = true;
    if (w == Wait::stopped) {
      was_stopped = true;
      LUM_DEBUG("stopped while waiting for the JACK server ({})", doing);
    } else {
      LUM_WARN("the JACK server did not answer within {} ms ({}): MIDI through JACK is taken as absent",
               times.answer.count(), doing);
    }
  }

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

MidiInPort MidiInPort::create(const std::atomic<bool>& stop, MidiServerTimes times) {
  auto impl = std::make_unique<Impl>();
  impl->stop = &stop;
  impl->times = times;
  // RtMidi's default constructor throws when ALSA is absent instead of trying JACK, and
  // its constructors complain on stderr: the sequencer is asked quietly first.
  if (alsa_sequencer_available()) {
    try {
      impl->alsa = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, client_name);
      impl->alsa->setErrorCallback(&Impl::on_error, impl.get());
      return MidiInPort(std::move(impl));
    } catch (const RtMidiError& e) {
      LUM_DEBUG("ALSA MIDI not available: {}", e.getMessage());
    }
  }
  // JACK's own messages are silenced for good: they would only repeat, on stderr, what
  // the errors of this layer say.
  jack_set_error_function(&quiet_jack);
  jack_set_info_function(&quiet_jack);
  auto jack = std::make_shared<JackIn>();
  impl->jack_calls = std::make_unique<ServerCalls>([jack] { jack->close(); });
  const auto connected = impl->jack_calls->call([jack] { return jack->connect_client(); }, times.answer, stop);
  if (!connected) impl->gave_up(connected.error(), "opening a client");
  else if (*connected) impl->jack = std::move(jack);
  return MidiInPort(std::move(impl));
}

std::vector<MidiPortInfo> MidiInPort::ports() {
  std::vector<MidiPortInfo> out;
  std::vector<std::string> names;
  if (impl_->alsa) {
    const unsigned n = impl_->alsa->getPortCount();
    for (unsigned i = 0; i < n; ++i) names.push_back(impl_->alsa->getPortName(i));
  } else if (impl_->jack && !impl_->jack_silent) {
    auto listed = impl_->jack_calls->call([jack = impl_->jack] { return jack->list(); }, impl_->times.answer,
                                          *impl_->stop);
    if (!listed) impl_->gave_up(listed.error(), "listing ports");
    else names = std::move(*listed);
  }
  for (unsigned i = 0; i < names.size(); ++i) {
    if (names[i].empty()) continue;
    out.push_back({i, short_port_name(names[i]), std::move(names[i])});
  }
  return out;
}

Status MidiInPort::open(unsigned number, Callback callback) {
  if (impl_->jack) {
    if (impl_->jack_silent) return fail(impl_->was_stopped ? "stopped" : "the JACK server does not answer");
    auto opened = impl_->jack_calls->call(
        [jack = impl_->jack, number, cb = std::move(callback)]() mutable { return jack->open(number, std::move(cb)); },
        impl_->times.answer, *impl_->stop);
    if (opened) return std::move(*opened);
    impl_->gave_up(opened.error(), "opening a port");
    return fail(impl_->was_stopped ? "stopped" : "the JACK server does not answer");
  }
  if (!impl_->alsa) return fail("invalid port");
  impl_->callback = std::move(callback);
  impl_->error.clear();
  try {
    impl_->alsa->ignoreTypes(false, false, false);
    impl_->alsa->setCallback(&Impl::on_message, impl_.get());
    impl_->alsa->openPort(number, input_port_name);
  } catch (const RtMidiError& e) {
    return fail(e.getMessage());
  }
  if (!impl_->error.empty() || !impl_->alsa->isPortOpen())
    return fail(impl_->error.empty() ? std::string("invalid port") : impl_->error);
  return {};
}

const char* MidiInPort::system() const {
  if (impl_->alsa) return "ALSA";
  if (impl_->jack && !impl_->jack_silent) return "JACK";
  if (impl_->jack_silent) return "no ALSA sequencer, and the JACK server does not answer";
  return "no ALSA sequencer and no JACK server";
}

bool MidiInPort::stopped() const { return impl_->was_stopped; }

}  // namespace lum::kessel
