/*
 * Watches files and folders for writes through Linux inotify, on its own thread that polls the
 * inotify descriptor and an eventfd. watch resolves the path, adds inotify watches on the folder
 * or on the file's parent folder, and records the target with its callback. The thread maps each
 * event's descriptor back to a folder, joins the entry name, and calls every callback whose target
 * is that path or a folder above it. Both threads share State under its mutex. stop wakes the
 * thread through the eventfd and joins it, and only then frees State.
 */
#include "src/platform/file_watcher.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "src/util/fd.hpp"
#include "src/util/log.hpp"

namespace lum::platform {
namespace {

constexpr std::string_view log_target = "lumatrope::platform::file_watcher";

// Written files, files renamed onto a name, and new folders (to watch them as well).
constexpr uint32_t dir_mask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_ONLYDIR | IN_EXCL_UNLINK;

bool is_under(const std::filesystem::path& p, const std::filesystem::path& folder) {
  // Compares whole components: /a/b is under /a and /a is under itself, but /ab is not under /a.
  auto [f, _] = std::mismatch(folder.begin(), folder.end(), p.begin(), p.end());
  return f == folder.end();
}

}  // namespace

struct FileWatcher::State {
  Fd inotify, wake;
  std::mutex mutex;
  // Keyed by descriptor because events carry only the descriptor. Adding a folder that is already
  // watched gives back its existing descriptor, so the entry is overwritten with the same folder.
  std::unordered_map<int, std::filesystem::path> dirs;  // watch descriptor -> folder
  struct Watch {
    std::filesystem::path target;
    bool folder;
    // Shared so that a callback copied into a Due stays alive while it runs outside the lock.
    std::shared_ptr<const Callback> on_written;
  };
  std::vector<Watch> watches;

  // With the mutex held.
  Status add_dir(const std::filesystem::path& dir) {
    const int wd = inotify_add_watch(inotify.get(), dir.c_str(), dir_mask);
    if (wd < 0) return failf("{}: {}", dir.string(), std::strerror(errno));
    dirs[wd] = dir;
    return {};
  }

  // A folder and every folder below it; failures below the top are skipped (a folder
  // may vanish or be unreadable while we walk).
  Status add_tree(const std::filesystem::path& dir) {
    LUM_TRY(add_dir(dir));
    std::error_code ec;
    std::filesystem::recursive_directory_iterator it(
        dir, std::filesystem::directory_options::skip_permission_denied, ec);
    for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code tec;
      // Links to folders are skipped, so only real folders below the top get watches.
      if (it->is_directory(tec) && !it->is_symlink(tec)) {
        if (auto s = add_dir(it->path()); !s) LUM_DEBUG("not watched: {}", s.error().joined());
      }
    }
    return {};
  }

  bool under_folder_watch(const std::filesystem::path& p) const {
    return std::any_of(watches.begin(), watches.end(),
                       [&](const Watch& w) { return w.folder && is_under(p, w.target); });
  }

  struct Due {
    std::filesystem::path path;
    std::vector<std::shared_ptr<const Callback>> callbacks;
  };

  // Handles one event; returns the callbacks to run (outside the lock, so that a
  // callback may add watches).
  Due on_event(const inotify_event& ev) {
    Due due;
    std::lock_guard lock(mutex);
    if (ev.mask & IN_IGNORED) {
      // The kernel removed that watch, for example because its folder was deleted, so the
      // descriptor is dropped.
      dirs.erase(ev.wd);
      return due;
    }
    if (ev.mask & IN_Q_OVERFLOW) {
      LUM_WARN("file watcher: events were lost");
      return due;
    }
    const auto dir = dirs.find(ev.wd);
    // Events without a name concern the watched folder itself, which no watch targets by that
    // path.
    if (dir == dirs.end() || ev.len == 0) return due;
    due.path = dir->second / ev.name;
    if (ev.mask & IN_ISDIR) {
      // A folder created or moved in under a folder watch gets its whole tree watched, so folders
      // made inside it before the watch was added are also covered. A new folder that sits only
      // beside a watched file is ignored.
      if ((ev.mask & (IN_CREATE | IN_MOVED_TO)) && under_folder_watch(due.path)) {
        if (auto s = add_tree(due.path); !s) LUM_DEBUG("not watched: {}", s.error().joined());
      }
      return due;
    }
    // Only finished writes and renames onto a name fire callbacks; the rename case catches editors
    // that save to a temporary file and move it into place.
    if (!(ev.mask & (IN_CLOSE_WRITE | IN_MOVED_TO))) return due;
    for (const auto& w : watches) {
      // A file watch matches its exact path and a folder watch matches anything below it; two
      // watches on the same target both fire.
      if (w.folder ? is_under(due.path, w.target) : due.path == w.target)
        due.callbacks.push_back(w.on_written);
    }
    return due;
  }

  void run() {
    // Aligned so the first event can be read in place; the kernel pads each name so later records
    // stay aligned too.
    alignas(inotify_event) char buf[16384];
    for (;;) {
      std::array<pollfd, 2> p{{{inotify.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}}};
      if (::poll(p.data(), p.size(), -1) < 0) {
        if (errno == EINTR) continue;
        LUM_ERROR("file watcher stopped: {}", std::strerror(errno));
        return;
      }
      // A wake-up ends the thread at once, even with inotify events still pending.
      if (p[1].revents) return;
      if (!p[0].revents) continue;
      for (;;) {
        const ssize_t n = ::read(inotify.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // The descriptor is non-blocking, so reading until EAGAIN drains every queued event
        // without blocking.
        if (n <= 0) break;  // EAGAIN: drained
        for (ssize_t off = 0; off < n;) {
          const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
          const Due due = on_event(*ev);
          // Callbacks run on the watcher thread, with the lock released.
          for (const auto& cb : due.callbacks) (*cb)(due.path);
          // Each record is the fixed header plus len bytes of padded name.
          off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        }
      }
    }
  }
};

Result<FileWatcher> FileWatcher::create() {
  auto state = std::make_unique<State>();
  state->inotify.reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!state->inotify) return failf("inotify: {}", std::strerror(errno));
  state->wake.reset(eventfd(0, EFD_CLOEXEC));
  if (!state->wake) return failf("eventfd: {}", std::strerror(errno));
  FileWatcher w;
  try {
    // The thread holds a raw State pointer, which stays valid because stop joins the thread before
    // freeing State.
    w.thread_ = std::thread([s = state.get()] { s->run(); });
  } catch (const std::system_error& e) {
    return failf("file watcher thread: {}", e.what());
  }
  w.state_ = std::move(state);
  return w;
}

// The moved-from watcher keeps no thread and no state, so its destructor does nothing and its
// watch calls fail.
FileWatcher::FileWatcher(FileWatcher&& o) noexcept
    : state_(std::move(o.state_)), thread_(std::move(o.thread_)) {}

FileWatcher& FileWatcher::operator=(FileWatcher&& o) noexcept {
  if (this != &o) {
    // This object's own thread is stopped and joined before it takes over the other's.
    stop();
    state_ = std::move(o.state_);
    thread_ = std::move(o.thread_);
  }
  return *this;
}

FileWatcher::~FileWatcher() { stop(); }

void FileWatcher::stop() {
  if (thread_.joinable()) {
    const uint64_t one = 1;
    // Writing 1 makes the eventfd readable, which the thread's poll takes as the signal to return.
    // A failure here panics, since the thread could not be joined otherwise.
    if (auto s = write_all(state_->wake.get(), &one, sizeof one); !s) {
      panic_with_error(s.error().context("stopping the file watcher"));
    }
    thread_.join();
  }
  // Runs after the join, and a second stop finds no thread and a null state and changes nothing.
  state_.reset();
}

Status FileWatcher::watch(const std::filesystem::path& path, Callback on_written) {
  if (!state_) return fail("file watcher is stopped");
  std::error_code ec;
  // canonical resolves links and fails on a path that does not exist, so targets compare equal to
  // the joined event paths.
  const auto target = std::filesystem::canonical(path, ec);
  if (ec) return failf("{}: {}", path.string(), ec.message());
  const auto st = std::filesystem::status(target, ec);
  if (ec) return failf("{}: {}", path.string(), ec.message());
  const bool folder = std::filesystem::is_directory(st);
  if (!folder && !std::filesystem::is_regular_file(st))
    return failf("{} is neither a file nor a folder", path.string());

  std::lock_guard lock(state_->mutex);
  if (folder) {
    LUM_TRY(state_->add_tree(target));
  } else {
    // A single file is seen through its parent folder, where inotify reports writes and renames by
    // entry name.
    LUM_TRY(state_->add_dir(target.parent_path()));
  }
  // Recorded only after the inotify watches succeeded, so a failed call leaves no target behind.
  state_->watches.push_back(
      {target, folder, std::make_shared<const Callback>(std::move(on_written))});
  return {};
}

}  // namespace lum::platform
