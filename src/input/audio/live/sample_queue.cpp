/*
 * Hands float buffers from the capture callback to the render thread under one mutex, with a pool
 * that recycles emptied buffers so their capacity is reused. push appends a buffer and moves the
 * oldest ones past the sample limit into the pool. take_all moves everything out at once. After
 * close, the queue is empty and takes no more buffers.
 */
#include "src/input/audio/live/sample_queue.hpp"

namespace lum::input {

void SampleQueue::set_limit(std::size_t samples) {
  std::lock_guard lock(mutex_);
  limit_ = samples;
}

SampleBuffer SampleQueue::take_empty(std::size_t n) {
  SampleBuffer b;
  {
    std::lock_guard lock(mutex_);
    if (!pool_.empty()) {
      // Only the pool is touched under the lock; clearing and reserving happen after unlocking.
      b = std::move(pool_.back());
      pool_.pop_back();
    }
  }
  b.clear();
  b.reserve(n);  // exactly n for a new buffer
  return b;
}

void SampleQueue::push(SampleBuffer b) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  queued_samples_ += b.size();
  queue_.push_back(std::move(b));
  // The newest buffer always stays, even one longer than the limit.
  while (limit_ > 0 && queued_samples_ > limit_ && queue_.size() > 1) {
    // Example: with a limit of 96000 and 95000 queued, a 2048-sample push reaches 97048, so the
    // oldest buffer goes to the pool.
    queued_samples_ -= queue_.front().size();
    pool_.push_back(std::move(queue_.front()));
    queue_.pop_front();
  }
}

void SampleQueue::take_all(std::deque<SampleBuffer>& out) {
  std::lock_guard lock(mutex_);
  out.swap(queue_);
  // Whatever `out` held moves into the queue uncounted, so callers pass it empty.
  queued_samples_ = 0;
}

void SampleQueue::give_back(SampleBuffer b) {
  std::lock_guard lock(mutex_);
  // After close the buffer is freed with `b` instead of pooled.
  if (!closed_) pool_.push_back(std::move(b));
}

void SampleQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  queue_.clear();
  queued_samples_ = 0;
}

}  // namespace lum::input
