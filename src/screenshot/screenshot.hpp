#pragma once
// JPEG screenshots of read-back frames, written off the main thread under a free name.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "src/screenshot/readback_image.hpp"
#include "src/util/error.hpp"

namespace lum::screenshot {

// The image as JPEG (8-bit RGB, top row first). A pixel buffer that does not match the
// size fails with "ImageBuffer::from_raw failed".
Result<std::vector<std::uint8_t>> encode_jpeg(const ReadbackImage& image);

// Encodes the image and writes it under the first free numbered name for `wanted`,
// which is taken at once (created exclusively), so two savers never share a file.
// Returns the name written.
Result<std::filesystem::path> save_screenshot(const ReadbackImage& image,
                                              const std::filesystem::path& wanted = "screenshot.jpg");

// Starts one saver thread per screenshot and owns them: its destruction waits for every
// pending screenshot, so none is lost when the program ends. Failures are logged.
class ScreenshotSaver {
 public:
  explicit ScreenshotSaver(std::filesystem::path wanted = "screenshot.jpg");
  ~ScreenshotSaver();
  ScreenshotSaver(const ScreenshotSaver&) = delete;
  ScreenshotSaver& operator=(const ScreenshotSaver&) = delete;

  void save(ReadbackImage image);
  // Waits until every screenshot started so far is written.
  void wait_all();

 private:
  struct Job {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void join_finished();

  std::filesystem::path wanted_;
  std::vector<Job> jobs_;
};

}  // namespace lum::screenshot
