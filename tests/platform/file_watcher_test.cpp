#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <vector>

#include "src/platform/file_watcher.hpp"
#include "tests/support/temp_dir.hpp"

namespace lum::platform {
namespace {

namespace fs = std::filesystem;

// Collects reports from the watcher thread. inotify keeps the order of events, so
// waiting for a later write shows everything reported before it, without a clock.
class Reports {
 public:
  FileWatcher::Callback sink(std::string tag) {
    return [this, tag](const fs::path& p) {
      std::lock_guard lock(mutex_);
      seen_.push_back(tag + ":" + p.filename().string());
      cv_.notify_all();
    };
  }
  // Everything reported up to and including `last`, which is then taken away.
  std::vector<std::string> until(const std::string& last) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return std::find(seen_.begin(), seen_.end(), last) != seen_.end(); });
    auto end = std::find(seen_.begin(), seen_.end(), last) + 1;
    std::vector<std::string> out(seen_.begin(), end);
    seen_.erase(seen_.begin(), end);
    return out;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> seen_;
};

class Watcher : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(dir_.path());
    auto w = FileWatcher::create();
    ASSERT_TRUE(w) << w.error().joined();
    watcher_.emplace(std::move(*w));
  }
  test::TempDir dir_;
  fs::path root_;
  Reports reports_;
  std::optional<FileWatcher> watcher_;
};

using Strings = std::vector<std::string>;

TEST_F(Watcher, WritesAndRenameSavesOfWatchedFiles) {
  test::write_file(root_ / "a.frag", "1");
  test::write_file(root_ / "b.frag", "1");
  test::write_file(root_ / "other.frag", "1");
  fs::create_directories(root_ / "sub");
  // Any spelling of the path names the same file.
  ASSERT_TRUE(watcher_->watch(root_ / "sub" / ".." / "a.frag", reports_.sink("a")));
  ASSERT_TRUE(watcher_->watch(root_ / "b.frag", reports_.sink("b")));

  test::write_file(root_ / "other.frag", "unrelated");
  test::write_file(root_ / "a.frag", "2");
  EXPECT_EQ(reports_.until("a:a.frag"), Strings{"a:a.frag"});

  // An editor's save: a temporary file renamed over the original.
  test::write_file(root_ / "a.frag.tmp~", "3");
  fs::rename(root_ / "a.frag.tmp~", root_ / "a.frag");
  test::write_file(root_ / "b.frag", "2");
  EXPECT_EQ(reports_.until("b:b.frag"), (Strings{"a:a.frag", "b:b.frag"}));

  // Deleting or renaming away reports nothing.
  fs::remove(root_ / "a.frag");
  fs::rename(root_ / "b.frag", root_ / "b-renamed.frag");
  test::write_file(root_ / "a.frag", "back");
  EXPECT_EQ(reports_.until("a:a.frag"), Strings{"a:a.frag"});
}

TEST_F(Watcher, FolderWatchCoversEverythingBelow) {
  const fs::path shader = root_ / "shader";
  fs::create_directories(shader / "old");
  test::write_file(root_ / "outside.frag", "");
  ASSERT_TRUE(watcher_->watch(shader, reports_.sink("f")));

  test::write_file(root_ / "outside.frag", "x");
  test::write_file(shader / "Image.frag", "x");
  EXPECT_EQ(reports_.until("f:Image.frag"), Strings{"f:Image.frag"});
  test::write_file(shader / "old" / "Common.frag", "x");
  EXPECT_EQ(reports_.until("f:Common.frag"), Strings{"f:Common.frag"});

  // A folder made later: once the watcher has seen it (a later report shows that),
  // files in it are reported too. Making the folder reports nothing itself.
  fs::create_directories(shader / "new");
  test::write_file(shader / "shader.ron", "x");
  EXPECT_EQ(reports_.until("f:shader.ron"), Strings{"f:shader.ron"});
  test::write_file(shader / "new" / "BufferA.frag", "x");
  EXPECT_EQ(reports_.until("f:BufferA.frag"), Strings{"f:BufferA.frag"});
}

TEST_F(Watcher, RefusesWhatCannotBeWatched) {
  const auto missing = watcher_->watch(root_ / "missing.frag", reports_.sink("m"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().joined(),
            (root_ / "missing.frag").string() + ": No such file or directory");

  ASSERT_EQ(mkfifo((root_ / "fifo").c_str(), 0600), 0);
  const auto fifo = watcher_->watch(root_ / "fifo", reports_.sink("p"));
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().joined(), (root_ / "fifo").string() + " is neither a file nor a folder");
}

TEST_F(Watcher, StopsWhileIdleAndAfterMove) {
  test::write_file(root_ / "a.frag", "");
  ASSERT_TRUE(watcher_->watch(root_ / "a.frag", reports_.sink("a")));
  FileWatcher moved = std::move(*watcher_);
  watcher_.reset();
  test::write_file(root_ / "a.frag", "x");
  EXPECT_EQ(reports_.until("a:a.frag"), Strings{"a:a.frag"});
  // Dropping `moved` at the end joins its thread.
}

}  // namespace
}  // namespace lum::platform
