#pragma once
// Hot reload of a paced run: every shader source on disk is watched, a write to one of
// them (or F5) asks for a reload, and the event handler rebuilds the scene from the
// project the run holds. A failed rebuild keeps the running scene.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "pacer/clock.hpp"
#include "src/main/run_state.hpp"
#include "src/platform/file_watcher.hpp"
#include "src/util/error.hpp"

namespace lum {

// Editors write a file in several steps (or write, rename and touch it): requests are
// served once they have been quiet this long, so one save gives one reload.
inline constexpr std::uint64_t reload_quiet_ns = 150'000'000;

class ReloadChannel {
 public:
  explicit ReloadChannel(pacer::Clock& clock, std::uint64_t quiet_ns = reload_quiet_ns)
      : clock_(&clock), quiet_ns_(quiet_ns) {}

  // From any thread: a watched file was written.
  void request();
  // F5: served at the next check, without waiting for quiet.
  void request_now();
  // Main thread: true once for every burst of requests, when it has settled.
  bool take();
  // Requests seen so far (each write report and each F5).
  std::uint64_t requests() const;

 private:
  pacer::Clock* clock_;
  std::uint64_t quiet_ns_;
  mutable std::mutex mutex_;
  bool pending_ = false;
  bool immediate_ = false;
  std::uint64_t last_ns_ = 0;
  std::uint64_t requests_ = 0;
};

class HotReload {
 public:
  // Creates the channel and the watcher and watches every shader path of the project
  // (logging "watching shader: <path>" for each).
  static Result<std::unique_ptr<HotReload>> start(SceneFactory& scenes, const Project& project,
                                                  pacer::Clock& clock);

  ReloadChannel& channel() { return *channel_; }

 private:
  HotReload() = default;
  // Released in reverse: the path list, the watcher (its thread ends), the channel.
  std::unique_ptr<ReloadChannel> channel_;
  std::unique_ptr<platform::FileWatcher> watcher_;
  std::vector<std::filesystem::path> paths_;
};

// The reload check at the end of every event: when a request has settled, the sources
// are gathered again and logged, and the scene rebuilt and replaced ("reloading
// finished"). Gathering or building failures are logged; the old scene stays.
void check_reload(RunState& state);

}  // namespace lum
