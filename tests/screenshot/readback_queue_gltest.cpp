#include "src/screenshot/readback_queue.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/gl/headless_gl.hpp"

namespace lum::screenshot {
namespace {

namespace gl = platform::gl;

// An offscreen frame source: an RGB8 texture with a framebuffer over it.
struct Source {
  gl::Texture2D texture;
  gl::Framebuffer framebuffer;

  static Source create(std::uint32_t w, std::uint32_t h, gl::TextureFormat format = gl::TextureFormat::Rgba8) {
    Source s;
    s.texture = gl::Texture2D::create(w, h, format, gl::Mipmaps::One).value();
    s.framebuffer = gl::Framebuffer::create();
    EXPECT_TRUE(s.framebuffer.attach(s.texture, 0).has_value());
    return s;
  }
};

// The bytes of frame `index` in read-back order (bottom row first): every pixel differs
// by frame, row and column, so order, orientation and row packing all show.
std::vector<std::uint8_t> frame_pixels(std::uint32_t index, std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> px(std::size_t{w} * h * 3);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      auto* p = &px[(std::size_t{y} * w + x) * 3];
      p[0] = static_cast<std::uint8_t>(index);
      p[1] = static_cast<std::uint8_t>(index >> 8);
      p[2] = static_cast<std::uint8_t>(y * 16 + x);
    }
  return px;
}

void draw_frame(Source& s, std::uint32_t index) {
  const auto px = frame_pixels(index, s.texture.width(), s.texture.height());
  ASSERT_TRUE(s.texture.upload(0, gl::PixelFormat::Rgb, gl::PixelType::U8, std::as_bytes(std::span(px))).has_value());
}

class ReadbackQueueGl : public test::GlTest {};

// The same frame's bytes as four-byte pixels in `layout` (the fourth byte is the
// uploaded texture's alpha, 255).
std::vector<std::uint8_t> frame_pixels4(std::uint32_t index, std::uint32_t w, std::uint32_t h,
                                        video::FrameLayout layout) {
  const auto rgb = frame_pixels(index, w, h);
  std::vector<std::uint8_t> px;
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    if (layout == video::FrameLayout::Bgra)
      px.insert(px.end(), {rgb[i + 2], rgb[i + 1], rgb[i], 255});
    else
      px.insert(px.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
  }
  return px;
}

struct RecordingCase {
  std::uint32_t frames, width, height;
  ReadbackBound bound;
  video::FrameLayout layout;
};

// A recording reads back every frame: each image comes out once its copy has finished
// or when the bound is reached, never more in flight than the bound (frames or bytes),
// each exactly once and in drawing order, in the byte order asked for.
TEST_F(ReadbackQueueGl, RecordingGetsEveryFrameOnceInOrder) {
  using video::FrameLayout;
  const std::size_t rgba_7x4 = 7 * 4 * 4;
  // Through pixel buffers and fences, and as a CPU renderer reads (straight into the image).
  const RecordingCase cases[] = {
      {1, 5, 3, {}, FrameLayout::Rgb},
      {51, 7, 4, {}, FrameLayout::Rgba},
      {51, 7, 4, {3, 1 << 20, true}, FrameLayout::Rgba},
      {51, 7, 4, {3, 1 << 20, false}, FrameLayout::Bgra},
      {40, 7, 4, {2, 1 << 20, true}, FrameLayout::Bgra},
      {30, 7, 4, {8, 2 * rgba_7x4, true}, FrameLayout::Rgba},  // the byte budget binds first
      {20, 7, 4, {8, rgba_7x4 / 2, true}, FrameLayout::Rgba},  // a frame above the budget still goes, alone
      {30, 7, 4, {8, 2 * rgba_7x4, false}, FrameLayout::Rgba},
      {130, 33, 9, {3, 1 << 20, true}, FrameLayout::Rgb},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.frames << " frames of " << c.width << "x" << c.height << ", bound "
                                      << c.bound.frames << " frames / " << c.bound.bytes << " bytes, pixel buffers "
                                      << c.bound.pixel_buffers.value_or(-1));
    Source source = Source::create(c.width, c.height);
    ReadbackQueue queue(c.bound);
    const std::size_t frame_bytes = std::size_t{c.width} * c.height * video::bytes_per_pixel(c.layout);
    const std::size_t most = std::max<std::size_t>(1, std::min(c.bound.frames, c.bound.bytes / frame_bytes));
    std::vector<ReadbackImage> got;
    for (std::uint32_t i = 0; i < c.frames; ++i) {
      draw_frame(source, i);
      ASSERT_TRUE(queue.start(source.framebuffer, c.layout).has_value());
      for (auto& img : LUM_ASSERT_OK(queue.take_ready())) got.push_back(std::move(img));
      EXPECT_LE(queue.pending(), most);
      queue.next_frame();
    }
    EXPECT_EQ(queue.frame(), c.frames);
    for (auto& img : LUM_ASSERT_OK(queue.drain())) got.push_back(std::move(img));
    EXPECT_EQ(queue.pending(), 0u);
    ASSERT_EQ(got.size(), c.frames);
    for (std::uint32_t i = 0; i < c.frames; ++i) {
      EXPECT_EQ(got[i].width, c.width);
      EXPECT_EQ(got[i].height, c.height);
      EXPECT_EQ(got[i].layout, c.layout);
      EXPECT_EQ(got[i].pixels, c.layout == FrameLayout::Rgb ? frame_pixels(i, c.width, c.height)
                                                            : frame_pixels4(i, c.width, c.height, c.layout))
          << "frame " << i;
    }
    // The pixel buffers are reused: never more than the bound plus the one being filled.
    EXPECT_LE(queue.buffers_made(), most + 1);
  }
}

// An image is read into the buffer it is given (a recycled one keeps its memory).
TEST_F(ReadbackQueueGl, ImagesFillTheBuffersGiven) {
  Source source = Source::create(4, 2);
  std::vector<std::uint8_t> recycled(4 * 2 * 4, 7);
  const std::uint8_t* memory = recycled.data();
  for (const bool pixel_buffers : {true, false}) {
    ReadbackQueue queue(ReadbackBound{1, 1 << 20, pixel_buffers}, [&] { return std::move(recycled); });
    draw_frame(source, 3);
    ASSERT_TRUE(queue.start(source.framebuffer, video::FrameLayout::Rgba).has_value());
    auto images = LUM_ASSERT_OK(queue.take_ready());
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].pixels.data(), memory) << pixel_buffers;
    EXPECT_EQ(images[0].pixels, frame_pixels4(3, 4, 2, video::FrameLayout::Rgba));
    recycled = std::move(images[0].pixels);
  }
}

// What is drawn at the top of the frame is the last row of the image, as the recorder's
// "vflip" and the screenshot saver expect.
TEST_F(ReadbackQueueGl, DrawnTopHalfIsTheLastRows) {
  Source source = Source::create(9, 6);
  source.framebuffer.clear(0, 0, 1, 1);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 3, 9, 3);  // GL's y grows upwards: rows 3..5 are the top half
  source.framebuffer.bind();
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);

  ReadbackQueue queue(0);
  ASSERT_TRUE(queue.start(source.framebuffer).has_value());
  auto images = LUM_ASSERT_OK(queue.take_ready());
  ASSERT_EQ(images.size(), 1u);
  const ReadbackImage& img = images[0];
  auto px = [&](std::uint32_t x, std::uint32_t row) {
    const auto* p = &img.pixels[(std::size_t{row} * img.width + x) * 3];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(px(0, 0), (std::vector<int>{0, 0, 255}));  // bottom row first
  EXPECT_EQ(px(8, 2), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(px(0, 3), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(px(8, 5), (std::vector<int>{255, 0, 0}));
}

// Float render targets (the chains' own) come back as bytes, clamped.
TEST_F(ReadbackQueueGl, FloatSourceIsConvertedToBytes) {
  Source source = Source::create(3, 2, gl::TextureFormat::Rgba32F);
  source.framebuffer.clear(1.0f, 0.5f, 2.0f, 1.0f);
  ReadbackQueue queue(0);
  ASSERT_TRUE(queue.start(source.framebuffer).has_value());
  const auto images = LUM_ASSERT_OK(queue.drain());
  ASSERT_EQ(images.size(), 1u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(images[0].pixels[i * 3], 255);
    EXPECT_NEAR(images[0].pixels[i * 3 + 1], 128, 1);
    EXPECT_EQ(images[0].pixels[i * 3 + 2], 255);
  }
}

// Screenshots: a read-back started only now and then comes out exactly when due; frames
// without one still count; a source that changed size gives an image of its new size.
TEST_F(ReadbackQueueGl, OccasionalReadBacksComeOutWhenDue) {
  Source small = Source::create(4, 2);
  Source large = Source::create(6, 4);
  ReadbackQueue queue(3);
  std::vector<std::pair<std::uint64_t, ReadbackImage>> got;
  for (std::uint32_t i = 0; i < 10; ++i) {
    if (i == 1) {
      draw_frame(small, 101);
      ASSERT_TRUE(queue.start(small.framebuffer).has_value());
    }
    if (i == 2) {
      draw_frame(large, 102);
      ASSERT_TRUE(queue.start(large.framebuffer).has_value());
    }
    for (auto& img : LUM_ASSERT_OK(queue.take_ready())) got.emplace_back(queue.frame(), std::move(img));
    queue.next_frame();
  }
  EXPECT_EQ(queue.frame(), 10u);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].first, 4u);
  EXPECT_EQ(got[0].second.pixels, frame_pixels(101, 4, 2));
  EXPECT_EQ(got[1].first, 5u);
  EXPECT_EQ(got[1].second.width, 6u);
  EXPECT_EQ(got[1].second.height, 4u);
  EXPECT_EQ(got[1].second.pixels, frame_pixels(102, 6, 4));
}

TEST_F(ReadbackQueueGl, FramebufferWithoutAttachmentIsRefused) {
  ReadbackQueue queue;
  gl::Framebuffer empty;
  EXPECT_FALSE(queue.start(empty).has_value());
  EXPECT_EQ(queue.pending(), 0u);
}

}  // namespace
}  // namespace lum::screenshot
