/*
 * Owns one GLsync; moves hand it over and leave the source empty. An empty fence counts as already
 * signalled, so waiting on a default Fence returns at once.
 */
#include "src/platform/gl/fence.hpp"

#include <utility>

namespace lum::platform::gl {

Fence Fence::create() {
  Fence f;
  f.sync_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  return f;
}

Fence::Fence(Fence&& o) noexcept : sync_(std::exchange(o.sync_, nullptr)) {}

Fence& Fence::operator=(Fence&& o) noexcept {
  if (this != &o) {
    if (sync_ != nullptr) glDeleteSync(sync_);
    sync_ = std::exchange(o.sync_, nullptr);
  }
  return *this;
}

Fence::~Fence() {
  if (sync_ != nullptr) glDeleteSync(sync_);
}

bool Fence::signalled() const {
  if (sync_ == nullptr) return true;
  // A zero timeout with no flush makes this a poll; GL_TIMEOUT_EXPIRED means not yet.
  const GLenum r = glClientWaitSync(sync_, 0, 0);
  return r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED;
}

Status Fence::wait() const {
  if (sync_ == nullptr) return {};
  // The first wait flushes, so the fence is sure to be reached; then wait in steps of a second.
  GLbitfield flags = GL_SYNC_FLUSH_COMMANDS_BIT;
  for (;;) {
    const GLenum r = glClientWaitSync(sync_, flags, 1'000'000'000);
    if (r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED) return {};
    if (r == GL_WAIT_FAILED) return fail("waiting for a GL fence failed");
    // Later steps drop the flush bit; a timed-out step just waits again.
    flags = 0;
  }
}

}  // namespace lum::platform::gl
