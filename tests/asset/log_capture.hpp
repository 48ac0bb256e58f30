#pragma once
// Log settings for one test, restored afterwards so later tests in the process see theirs.
#include <cstdlib>
#include <optional>
#include <string>

#include "src/util/log.hpp"

namespace lum::test {

class ScopedLogLevel {
 public:
  explicit ScopedLogLevel(const char* level) {
    if (const char* old = std::getenv("LUM_LOG")) old_ = old;
    setenv("LUM_LOG", level, 1);
    log::init_logging();
  }
  ~ScopedLogLevel() {
    if (old_)
      setenv("LUM_LOG", old_->c_str(), 1);
    else
      unsetenv("LUM_LOG");
    log::init_logging();
  }
  ScopedLogLevel(const ScopedLogLevel&) = delete;
  ScopedLogLevel& operator=(const ScopedLogLevel&) = delete;

 private:
  std::optional<std::string> old_;
};

// Collects log records at info level while alive.
class LogCapture {
 public:
  LogCapture() { log::set_capture(&text_); }
  ~LogCapture() { log::set_capture(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  const std::string& text() const { return text_; }

 private:
  ScopedLogLevel level_{"info"};
  std::string text_;
};

}  // namespace lum::test
