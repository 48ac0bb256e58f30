#pragma once
// Collects log records at info level while alive.
#include <cstdlib>
#include <string>

#include "src/util/log.hpp"

namespace lum::test {

class LogCapture {
 public:
  LogCapture() {
    setenv("LUM_LOG", "info", 1);
    log::init_logging();
    log::set_capture(&text_);
  }
  ~LogCapture() { log::set_capture(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace lum::test
