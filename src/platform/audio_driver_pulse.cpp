/*
 * Asks a PulseAudio server questions over a private blocking main loop, apart from SDL. A Client
 * connects and then runs each request through finish; its loop polls in slices of at most 100 ms
 * and checks `stop` and one deadline shared by the connect and every later request, so the whole
 * exchange ends within answer_limit. pulse_server asks only for the server info and grades the
 * result. pulse_default_monitor then also asks for the default sink's info, to get its monitor
 * name, and for the full source list. The callbacks fill caller-owned structs passed as userdata,
 * and these are complete once finish returns done.
 */
#include "src/platform/audio_driver_pulse.hpp"

#include <pulse/pulseaudio.h>

#include <memory>

#include <fmt/format.h>

namespace lum::platform::audio::driver {
namespace {

using Clock = std::chrono::steady_clock;

struct LoopFree {
  void operator()(pa_mainloop* m) const { pa_mainloop_free(m); }
};
struct ContextClose {
  void operator()(pa_context* c) const {
    pa_context_disconnect(c);
    pa_context_unref(c);
  }
};
struct OperationUnref {
  void operator()(pa_operation* o) const { pa_operation_unref(o); }
};

// How a wait on the server ended.
enum class Wait { done, failed, silent, stopped };

// One connection; every wait on it shares one deadline and sees `stop`.
class Client {
 public:
  // The deadline is fixed here, so a slow connect leaves less time for the requests that follow.
  explicit Client(const std::atomic<bool>& stop) : stop_(stop), deadline_(Clock::now() + answer_limit) {}

  Wait connect() {
    loop_.reset(pa_mainloop_new());
    if (!loop_) return Wait::failed;
    context_.reset(pa_context_new(pa_mainloop_get_api(loop_.get()), "lumo"));
    // PA_CONTEXT_NOAUTOSPAWN keeps the question from starting a server, so where none runs the
    // result is failed and then PulseServer::none.
    if (!context_ || pa_context_connect(context_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return Wait::failed;
    const Wait w = until([&] { return !connecting(); });
    if (w != Wait::done) return w;
    // The wait also ends on FAILED or TERMINATED; only READY counts as connected.
    return pa_context_get_state(context_.get()) == PA_CONTEXT_READY ? Wait::done : Wait::failed;
  }

  pa_context* context() const { return context_.get(); }

  // Runs the loop until `op` (which fills what `done` looks at) has ended.
  Wait finish(pa_operation* raw) {
    // A null operation means the request could not be sent.
    if (raw == nullptr) return Wait::failed;
    // The operation is unreferenced on every return; its state, not the callback, ends the wait.
    const std::unique_ptr<pa_operation, OperationUnref> op(raw);
    return until([&] { return pa_operation_get_state(op.get()) != PA_OPERATION_RUNNING; });
  }

 private:
  bool connecting() const {
    const pa_context_state_t s = pa_context_get_state(context_.get());
    return s != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(s);
  }

  template <class Done>
  Wait until(Done done) {
    while (!done()) {
      if (stop_.load()) return Wait::stopped;
      const auto left = deadline_ - Clock::now();
      // This deadline turns a server that accepted the connection but never answers into silent.
      if (left <= Clock::duration::zero()) return Wait::silent;
      // Short polls, so that a stop is seen soon.
      const auto slice = std::min<Clock::duration>(left, std::chrono::milliseconds(100));
      const auto usec = std::chrono::duration_cast<std::chrono::microseconds>(slice).count();
      if (pa_mainloop_prepare(loop_.get(), static_cast<int>(usec)) < 0 || pa_mainloop_poll(loop_.get()) < 0 ||
          pa_mainloop_dispatch(loop_.get()) < 0)
        return Wait::failed;
    }
    return Wait::done;
  }

  const std::atomic<bool>& stop_;
  Clock::time_point deadline_;
  // The context goes before its loop.
  std::unique_ptr<pa_mainloop, LoopFree> loop_;
  std::unique_ptr<pa_context, ContextClose> context_;
};

PulseServer verdict(Wait w) {
  switch (w) {
    case Wait::done: return PulseServer::ready;
    case Wait::failed: return PulseServer::none;
    case Wait::silent: return PulseServer::silent;
    case Wait::stopped: break;
  }
  return PulseServer::stopped;
}

Error wait_error(Wait w) {
  switch (w) {
    case Wait::silent:
      return Error(fmt::format("the PulseAudio server did not answer within {} s", answer_limit.count()));
    case Wait::stopped: return Error("stopped while waiting for the PulseAudio server");
    case Wait::done:
    case Wait::failed: break;
  }
  return Error("the PulseAudio server cannot be asked");
}

struct Defaults {
  std::string sink, source;
  // True only when the server named both defaults; pulse_default_monitor reads just the sink.
  bool named_both = false;
};

void on_server_info(pa_context*, const pa_server_info* info, void* user) {
  auto* d = static_cast<Defaults*>(user);
  // A null info leaves the defaults untouched, so named_both stays false and the server reads as
  // lacks_defaults.
  if (info == nullptr) return;
  d->named_both = info->default_sink_name != nullptr && info->default_source_name != nullptr;
  if (info->default_sink_name != nullptr) d->sink = info->default_sink_name;
  if (info->default_source_name != nullptr) d->source = info->default_source_name;
}

// Connects and asks the server for its default sink and source.
Wait ask_defaults(Client& client, Defaults& defaults) {
  if (const Wait w = client.connect(); w != Wait::done) return w;
  return client.finish(pa_context_get_server_info(client.context(), &on_server_info, &defaults));
}

void on_sink_info(pa_context*, const pa_sink_info* info, int eol, void* user) {
  // The list ends with a call where eol is set; only a real entry that has a monitor fills in the
  // name.
  if (eol == 0 && info != nullptr && info->monitor_source_name != nullptr)
    *static_cast<std::string*>(user) = info->monitor_source_name;
}

void on_source_info(pa_context*, const pa_source_info* info, int eol, void* user) {
  if (eol != 0 || info == nullptr) return;
  // Missing names become empty strings, so each position in the list still matches the server's
  // order.
  static_cast<std::vector<PulseSource>*>(user)->push_back(
      {info->name != nullptr ? info->name : "", info->description != nullptr ? info->description : ""});
}

}  // namespace

PulseServer pulse_server(const std::atomic<bool>& stop) {
  Client client(stop);
  Defaults defaults;
  if (const Wait w = ask_defaults(client, defaults); w != Wait::done) return verdict(w);
  return defaults.named_both ? PulseServer::ready : PulseServer::lacks_defaults;
}

Result<std::optional<PulseDefaultMonitor>> pulse_default_monitor(const std::atomic<bool>& stop) {
  Client client(stop);
  Defaults defaults;
  if (const Wait w = ask_defaults(client, defaults); w != Wait::done) return std::unexpected(wait_error(w));
  // No default sink means no monitor, not an error.
  if (defaults.sink.empty()) return std::optional<PulseDefaultMonitor>();

  PulseDefaultMonitor out;
  if (const Wait w = client.finish(
          pa_context_get_sink_info_by_name(client.context(), defaults.sink.c_str(), &on_sink_info, &out.name));
      w != Wait::done)
    return std::unexpected(wait_error(w));
  // The sink exists but reported no monitor source.
  if (out.name.empty()) return std::optional<PulseDefaultMonitor>();
  if (const Wait w = client.finish(pa_context_get_source_info_list(client.context(), &on_source_info, &out.sources));
      w != Wait::done)
    return std::unexpected(wait_error(w));
  return std::optional(std::move(out));
}

}  // namespace lum::platform::audio::driver
