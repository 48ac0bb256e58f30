#pragma once
// Reports files that were written or replaced, from a thread of its own (inotify).
// Parent folders are watched rather than the files, so an editor that saves by
// writing a temporary file and renaming it over the original is still seen.
// Reports are not debounced: each close after writing and each rename onto a
// watched name is one call.
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "src/util/error.hpp"

namespace lum::platform {

class FileWatcher {
 public:
  // Called on the watcher thread with the canonical path of the written file.
  using Callback = std::function<void(const std::filesystem::path&)>;

  static Result<FileWatcher> create();

  FileWatcher(FileWatcher&&) noexcept;
  FileWatcher& operator=(FileWatcher&&) noexcept;
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;
  // Stops and joins the thread; no callback runs after this returns.
  ~FileWatcher();

  // Watches a file, or a folder with everything below it (folders made later
  // included). The path is made canonical; it must exist and be a file or a folder.
  // Creating, deleting or renaming a file away reports nothing.
  Status watch(const std::filesystem::path& path, Callback on_written);

  struct State;

 private:
  FileWatcher() = default;
  void stop();
  std::unique_ptr<State> state_;
  std::thread thread_;
};

}  // namespace lum::platform
