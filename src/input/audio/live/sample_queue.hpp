#pragma once
// The path of captured sample buffers: filled on the device's thread, queued for the
// render thread, and handed back emptied so the device's thread refills them instead of
// allocating. The queue holds at most about a second of audio: while nobody drains it
// (a paused run) the oldest buffers go back to the pool unread.
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

namespace lum::input {

// Interleaved float samples of one device buffer.
using SampleBuffer = std::vector<float>;

class SampleQueue {
 public:
  // Samples queued at most; 0 bounds nothing (until set_limit).
  explicit SampleQueue(std::size_t limit = 0) : limit_(limit) {}

  void set_limit(std::size_t samples);

  // Device side: an emptied buffer with room for n samples (a new one, of capacity n,
  // when none is waiting), and the filled buffer queued. A closed queue drops it.
  SampleBuffer take_empty(std::size_t n);
  void push(SampleBuffer b);

  // Render side: everything queued now, in arrival order, into `out` (which must be
  // empty); buffers handed back once read.
  void take_all(std::deque<SampleBuffer>& out);
  void give_back(SampleBuffer b);
  // The reader is gone: what is queued is dropped and nothing more is kept.
  void close();

 private:
  std::mutex mutex_;
  std::size_t limit_;
  std::size_t queued_samples_ = 0;
  bool closed_ = false;
  std::deque<SampleBuffer> queue_;
  std::vector<SampleBuffer> pool_;
};

}  // namespace lum::input
