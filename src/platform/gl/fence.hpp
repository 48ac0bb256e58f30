#pragma once
// A fence in the GL command stream: signalled once every command issued before it has
// completed, so the CPU can tell a finished transfer from a running one without waiting.
#include <epoxy/gl.h>

#include "src/util/error.hpp"

namespace lum::platform::gl {

class Fence {
 public:
  Fence() = default;
  // A fence after the commands issued so far.
  static Fence create();

  Fence(Fence&& o) noexcept;
  Fence& operator=(Fence&& o) noexcept;
  Fence(const Fence&) = delete;
  Fence& operator=(const Fence&) = delete;
  ~Fence();

  bool created() const { return sync_ != nullptr; }
  // Whether the commands before it have completed; never waits.
  bool signalled() const;
  // Waits until they have completed. An error when the driver reports the wait failed.
  Status wait() const;

 private:
  GLsync sync_ = nullptr;
};

}  // namespace lum::platform::gl
