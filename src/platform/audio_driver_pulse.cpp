#include "src/platform/audio_driver_pulse.hpp"

#include <pulse/pulseaudio.h>

#include <memory>

namespace lum::platform::audio::driver {
namespace {

struct LoopFree {
  void operator()(pa_mainloop* m) const { pa_mainloop_free(m); }
};
struct ContextClose {
  void operator()(pa_context* c) const {
    pa_context_disconnect(c);
    pa_context_unref(c);
  }
};

struct ServerInfo {
  bool answered = false;
  bool lacks_defaults = false;
};

void on_server_info(pa_context*, const pa_server_info* info, void* user) {
  auto* r = static_cast<ServerInfo*>(user);
  r->answered = true;
  r->lacks_defaults = info == nullptr || info->default_sink_name == nullptr || info->default_source_name == nullptr;
}

}  // namespace

bool pulse_server_lacks_defaults() {
  std::unique_ptr<pa_mainloop, LoopFree> loop(pa_mainloop_new());
  if (!loop) return false;
  std::unique_ptr<pa_context, ContextClose> context(pa_context_new(pa_mainloop_get_api(loop.get()), "lumo"));
  if (!context || pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
  pa_context_state_t state = pa_context_get_state(context.get());
  while (state != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state)) {
    if (pa_mainloop_iterate(loop.get(), 1, nullptr) < 0) return false;
    state = pa_context_get_state(context.get());
  }
  if (state != PA_CONTEXT_READY) return false;

  ServerInfo info;
  pa_operation* op = pa_context_get_server_info(context.get(), &on_server_info, &info);
  if (op == nullptr) return false;
  while (!info.answered && pa_operation_get_state(op) == PA_OPERATION_RUNNING)
    if (pa_mainloop_iterate(loop.get(), 1, nullptr) < 0) break;
  pa_operation_unref(op);
  return info.answered && info.lacks_defaults;
}

}  // namespace lum::platform::audio::driver
