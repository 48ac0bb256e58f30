#pragma once
// Where a finished frame goes: the recorder takes every frame, a live run only the
// frame a screenshot was asked for. The render sequence calls it once per rendered
// frame, after the scene is drawn and before the buffers are swapped.
#include <cstdint>
#include <memory>
#include <optional>

#include "src/platform/display.hpp"
#include "src/util/error.hpp"
#include "src/video/output.hpp"

namespace lum {

class FrameSink {
 public:
  virtual ~FrameSink() = default;

  // Whether frames go to a recorder (screenshot requests then stay pending).
  virtual bool recording() const = 0;
  // Reads this frame back for the recorder, or for the screenshot that was asked for
  // (clearing the request).
  virtual Status take_frame(const platform::Display& display, bool& screenshot_requested) = 0;
  // One more frame rendered.
  virtual void next_frame() = 0;
  // End of the run: pending frames are written and the recorder finished; the numbers
  // of rendered and recorded frames must agree. Nothing for a live run.
  virtual Result<std::optional<video::FinishedRecording>> finish() = 0;
};

// Screenshots of the window as JPEG files in the working folder.
std::unique_ptr<FrameSink> make_screenshot_sink();
// Every frame, at width x height, to the recorder.
std::unique_ptr<FrameSink> make_recording_sink(video::FfmpegOutput recorder, std::uint32_t width,
                                               std::uint32_t height);

}  // namespace lum
