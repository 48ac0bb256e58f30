// The media store's searches: textures by path and vflip, cube maps and volumes by path.
#include <gtest/gtest.h>

#include "src/asset/manager.hpp"

namespace lum::asset {
namespace {

TEST(AssetManager, SearchesFindTheFirstEntryByTheirKeys) {
  AssetManager m;
  EXPECT_FALSE(m.find_texture("/media/a/t.png", false));
  EXPECT_EQ(m.add_texture("/media/a/t.png", false, {}), 0u);
  EXPECT_EQ(m.find_texture("/media/a/t.png", false), 0u);
  // Another vflip is another entry.
  EXPECT_FALSE(m.find_texture("/media/a/t.png", true));
  EXPECT_EQ(m.add_texture("/media/a/t.png", true, {}), 1u);
  EXPECT_EQ(m.find_texture("/media/a/t.png", true), 1u);
  EXPECT_EQ(m.find_texture("/media/a/t.png", false), 0u);

  // A cube map is found with either vflip; it keeps the one of its first use.
  EXPECT_EQ(m.add_cubemap("/media/a/c.jpg", true, {}), 0u);
  EXPECT_EQ(m.find_cubemap("/media/a/c.jpg"), 0u);
  EXPECT_TRUE(m.cubemap(0).vflip);
  EXPECT_FALSE(m.find_cubemap("/media/a/t.png"));

  EXPECT_EQ(m.add_volume("/media/a/v.bin", {}), 0u);
  EXPECT_EQ(m.add_volume("/media/a/v.bin", {}), 1u);
  EXPECT_EQ(m.find_volume("/media/a/v.bin"), 0u);
  EXPECT_EQ(m.volume(1).path, "/media/a/v.bin");
  EXPECT_EQ(m.texture_count(), 2u);
}

TEST(AssetManagerDeathTest, PositionPastTheEndIsABrokenInvariant) {
  AssetManager m;
  EXPECT_DEATH((void)m.texture(0), "texture entry 0 of 0");
}

}  // namespace
}  // namespace lum::asset
