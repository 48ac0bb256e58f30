/*
 * Turns a read-back RGB frame into JPEG bytes and writes them under a free file name, either at
 * once through save_screenshot or on one background thread per shot through ScreenshotSaver.
 * encode_jpeg flips the rows and collects stb's output in a byte vector. save_screenshot encodes,
 * makes the folder, reserves the file and writes to it. ScreenshotSaver keeps one Job per started
 * thread, reaps finished ones on each save and joins the rest in wait_all or its destructor.
 */
#include "src/screenshot/screenshot.hpp"

#include <stb_image_write.h>

#include <cstring>
#include <system_error>

#include "src/util/fd.hpp"
#include "src/util/log.hpp"
#include "src/video/reserve.hpp"

namespace lum::screenshot {
namespace {

constexpr std::string_view log_target = "lumatrope::screenshot";

// The encoder's own default is not exposed by stb; 90 keeps shader detail sharp.
constexpr int jpeg_quality = 90;

// Write callback for stb: context is the vector passed to stbi_write_jpg_to_func, and each chunk
// the encoder emits is appended in order.
void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* p = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_jpeg(const ReadbackImage& image) {
  if (image.width == 0 || image.height == 0 || image.pixels.size() != image.expected_size())
    return fail("ImageBuffer::from_raw failed");
  // Read-back rows start at the bottom; a picture file starts at the top.
  const std::size_t row = std::size_t{image.width} * 3;
  // Output row y comes from input row height-1-y; in a 4x2 image each row is 12 bytes, and output
  // row 0 is input row 1.
  std::vector<std::uint8_t> flipped(image.pixels.size());
  for (std::uint32_t y = 0; y < image.height; ++y)
    std::memcpy(flipped.data() + y * row, image.pixels.data() + (image.height - 1 - y) * row, row);

  std::vector<std::uint8_t> jpeg;
  if (!stbi_write_jpg_to_func(append_bytes, &jpeg, static_cast<int>(image.width), static_cast<int>(image.height), 3,
                              flipped.data(), jpeg_quality))
    return failf("JPEG encoding of a {}x{} image failed", image.width, image.height);
  return jpeg;
}

Result<std::filesystem::path> save_screenshot(const ReadbackImage& image, const std::filesystem::path& wanted) {
  // Encoding comes first, so a failed encode leaves nothing on disk.
  const auto jpeg = LUM_TRY(encode_jpeg(image));
  if (const auto parent = wanted.parent_path(); !parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return std::unexpected(Error(ec.message()).context(fmt::format("create folder {}", parent.string())));
  }
  auto file = LUM_TRY(video::reserve_free_path(wanted));
  // On a failed write the descriptor is closed and the partial file removed, so no truncated JPEG
  // stays under the reserved name; a failed removal is ignored and the write error is returned.
  if (auto w = write_all(file.fd.get(), jpeg.data(), jpeg.size()); !w) {
    file.fd.reset();
    std::error_code ec;
    std::filesystem::remove(file.path, ec);
    return std::unexpected(std::move(w).error().context(fmt::format("write {}", file.path.string())));
  }
  return file.path;
}

ScreenshotSaver::ScreenshotSaver(std::filesystem::path wanted) : wanted_(std::move(wanted)) {}

ScreenshotSaver::~ScreenshotSaver() { wait_all(); }

void ScreenshotSaver::save(ReadbackImage image) {
  // Reaping finished jobs here keeps jobs_ from growing with every screenshot taken.
  join_finished();
  auto done = std::make_shared<std::atomic<bool>>(false);
  // The thread gets its own copies of the image and of wanted_ and uses nothing else of the saver.
  std::thread t([image = std::move(image), wanted = wanted_, done] {
    if (auto r = save_screenshot(image, wanted); !r) LUM_ERROR("{}", r.error().joined());
    done->store(true);
  });
  jobs_.push_back({std::move(t), std::move(done)});
}

void ScreenshotSaver::join_finished() {
  std::erase_if(jobs_, [](Job& j) {
    // done is set as the thread's last step, so joining a finished job returns at once; unfinished
    // jobs stay in the list.
    if (!j.done->load()) return false;
    j.thread.join();
    return true;
  });
}

void ScreenshotSaver::wait_all() {
  // Joins every thread, finished or not; the destructor relies on this so that no joinable
  // std::thread is destroyed, which would call std::terminate.
  for (auto& j : jobs_) j.thread.join();
  jobs_.clear();
}

}  // namespace lum::screenshot
