/*
 * Links file watching to scene rebuilding. Watcher callbacks only record a request in the
 * mutex-guarded ReloadChannel. check_reload on the main thread takes a settled request and
 * rebuilds the scene. The channel debounces on the time of the last request, and request_now skips
 * the quiet wait. HotReload owns both the watcher and the channel, whose callbacks hold a raw
 * pointer to the channel, so the channel has to outlive the watcher.
 */
#include "src/main/hot_reload.hpp"

#include <algorithm>
#include <string>
#include <variant>

#include "src/rendering/scene_text.hpp"
#include "src/util/log.hpp"

namespace lum {
namespace {

constexpr std::string_view log_target = "lumatrope::main::hot_reload";

bool has_camera_input(const Project& project) {
  return std::ranges::any_of(project.inputs,
                             [](const CustomIChannelInput& in) { return std::holds_alternative<CamSrc>(in.src); });
}

std::vector<std::string> path_texts(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::string> out;
  out.reserve(paths.size());
  for (const auto& p : paths) out.push_back(p.string());
  return out;
}

}  // namespace

void ReloadChannel::request() {
  // The clock is read before the lock is taken, keeping that call out of the locked section.
  const std::uint64_t now = clock_->now_ns();
  std::lock_guard lock(mutex_);
  pending_ = true;
  last_ns_ = now;
  ++requests_;
}

void ReloadChannel::request_now() {
  std::lock_guard lock(mutex_);
  pending_ = true;
  immediate_ = true;
  ++requests_;
}

bool ReloadChannel::take() {
  const std::uint64_t now = clock_->now_ns();
  std::lock_guard lock(mutex_);
  if (!pending_) return false;
  // Each request restarts the quiet period. With 150 ms of quiet, writes at 0 ms and 100 ms are
  // taken no earlier than 250 ms.
  if (!immediate_ && now - last_ns_ < quiet_ns_) return false;
  pending_ = false;
  immediate_ = false;
  return true;
}

std::uint64_t ReloadChannel::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

Result<std::unique_ptr<HotReload>> HotReload::start(SceneFactory& scenes, const Project& project,
                                                    pacer::Clock& clock) {
  std::unique_ptr<HotReload> hr(new HotReload());
  hr->channel_ = std::make_unique<ReloadChannel>(clock);
  hr->watcher_ = std::make_unique<platform::FileWatcher>(LUM_TRY_CTX(platform::FileWatcher::create(), "file watcher"));
  hr->paths_ = LUM_TRY(scenes.sources(project)).paths;
  // The callbacks capture the channel's address. It stays valid because the HotReload is handed
  // out as a unique_ptr and the channel is itself heap-held.
  ReloadChannel* channel = hr->channel_.get();
  for (const auto& path : hr->paths_) {
    LUM_INFO("watching shader: {}", path.string());
    LUM_TRY_CTX(hr->watcher_->watch(path, [channel](const std::filesystem::path&) { channel->request(); }), "watch");
  }
  return hr;
}

void check_reload(RunState& state) {
  if (state.reload == nullptr || !state.reload->take()) return;

  auto sources = state.scenes->sources(state.project);
  if (!sources) {
    LUM_ERROR("{}", sources.error().joined());
    return;
  }
  // A project with no sources at all keeps the running scene and logs nothing.
  if (sources->ids.empty() && sources->paths.empty()) return;
  if (!sources->ids.empty()) LUM_INFO("reloading shaders from shadertoy: {}", rendering::debug_list(sources->ids));
  if (!sources->paths.empty())
    LUM_INFO("reloading shaders from disk: {}", rendering::debug_list(path_texts(sources->paths)));

  auto scene = state.scenes->build(scene_request(state));
  if (!scene) {
    LUM_ERROR("{}", scene.error().joined());
    return;
  }
  state.scene = std::move(*scene);  // the old scene goes here, with its inputs

  // Cameras are opened again by a second build, once the old scene has let them go.
  // Should that build fail, the first new scene keeps running.
  if (has_camera_input(state.project)) {
    auto again = state.scenes->build(scene_request(state));
    if (again) state.scene = std::move(*again);
    else LUM_ERROR("{}", again.error().joined());
  }
  LUM_INFO("reloading finished");
}

}  // namespace lum
