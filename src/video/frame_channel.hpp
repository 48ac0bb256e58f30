#pragma once
// A bounded single-consumer channel of frames. Either side can close it: the sender
// when it has no more frames, the receiver when it can take no more (its ffmpeg died),
// which wakes a sender waiting for room so nothing hangs.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "src/video/frame_layout.hpp"

namespace lum::video {

using FrameBuffer = std::vector<std::uint8_t>;

// A frame with the layout of its bytes, as the recorder queues it.
struct QueuedFrame {
  FrameBuffer bytes;
  FrameLayout layout = FrameLayout::Rgb;
};

template <class Frame>
class BoundedChannel {
 public:
  explicit BoundedChannel(std::size_t capacity) : capacity_(capacity) {}

  // Waits while the channel is full. False when the receiver has closed it (the frame
  // is dropped).
  bool send(Frame frame) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return receiver_closed_ || queue_.size() < capacity_; });
    if (receiver_closed_) return false;
    queue_.push_back(std::move(frame));
    ready_.notify_one();
    return true;
  }

  // Without waiting: false when the channel is full or closed by the receiver (the
  // frame is dropped).
  bool try_send(Frame frame) {
    std::lock_guard lock(mutex_);
    if (receiver_closed_ || queue_.size() >= capacity_) return false;
    queue_.push_back(std::move(frame));
    ready_.notify_one();
    return true;
  }

  // The next frame without waiting, if one is queued.
  std::optional<Frame> try_receive() {
    std::lock_guard lock(mutex_);
    return take_front();
  }

  // The next frame; nothing once the sender has closed and the queue is empty.
  std::optional<Frame> receive() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return sender_closed_ || !queue_.empty(); });
    return take_front();
  }

  // As receive, waiting at most `timeout`: also nothing when no frame came in time.
  template <class Rep, class Period>
  std::optional<Frame> receive_for(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, timeout, [&] { return sender_closed_ || !queue_.empty(); });
    return take_front();
  }

  void close_sender() {
    std::lock_guard lock(mutex_);
    sender_closed_ = true;
    ready_.notify_all();
  }

  // Drops whatever is queued and refuses further frames.
  void close_receiver() {
    std::lock_guard lock(mutex_);
    receiver_closed_ = true;
    queue_.clear();
    room_.notify_all();
  }

  bool sender_closed() const {
    std::lock_guard lock(mutex_);
    return sender_closed_;
  }

  // The sender has closed and every frame was taken.
  bool drained() const {
    std::lock_guard lock(mutex_);
    return sender_closed_ && queue_.empty();
  }

  bool receiver_closed() const {
    std::lock_guard lock(mutex_);
    return receiver_closed_;
  }

 private:
  // The first queued frame, if any; the mutex is held.
  std::optional<Frame> take_front() {
    if (queue_.empty()) return std::nullopt;
    Frame f = std::move(queue_.front());
    queue_.pop_front();
    room_.notify_one();
    return f;
  }

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::deque<Frame> queue_;
  bool sender_closed_ = false;
  bool receiver_closed_ = false;
};

using FrameChannel = BoundedChannel<FrameBuffer>;

// Buffers a consumer is done with, kept for the producer to fill again, so that it does
// not allocate (and fault in) a frame's memory every frame. Bounded by the bytes the
// buffers hold, not by their number: a pool of ten is 10 MiB at one size and 1.3 GiB at
// another. A buffer that does not fit is freed. Either side may use it from its thread.
class SparePool {
 public:
  explicit SparePool(std::size_t max_bytes = 0) : max_bytes_(max_bytes) {}

  // Keeps `buffer` when its memory fits within the bound; false when it is freed.
  bool give(FrameBuffer buffer) {
    std::lock_guard lock(mutex_);
    if (buffer.capacity() == 0 || bytes_ + buffer.capacity() > max_bytes_) return false;
    bytes_ += buffer.capacity();
    buffers_.push_back(std::move(buffer));
    return true;
  }

  // A kept buffer (its size as it was given), or an empty one when none is kept.
  FrameBuffer take() {
    std::lock_guard lock(mutex_);
    if (buffers_.empty()) return {};
    FrameBuffer b = std::move(buffers_.back());
    buffers_.pop_back();
    bytes_ -= b.capacity();
    return b;
  }

  // A new bound; kept buffers beyond it are freed.
  void set_max_bytes(std::size_t max_bytes) {
    std::vector<FrameBuffer> freed;
    std::lock_guard lock(mutex_);
    max_bytes_ = max_bytes;
    while (bytes_ > max_bytes_) {
      bytes_ -= buffers_.back().capacity();
      freed.push_back(std::move(buffers_.back()));
      buffers_.pop_back();
    }
  }

  // The memory of the kept buffers.
  std::size_t bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
  }

 private:
  mutable std::mutex mutex_;
  std::size_t max_bytes_;
  std::size_t bytes_ = 0;
  std::vector<FrameBuffer> buffers_;
};

}  // namespace lum::video
