// The video module sits below the command line: it takes requests of its own and never
// reads the command line's records.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace lum::video {
namespace {

TEST(VideoLayering, NoIncludeReachesUpIntoTheCommandLine) {
  const std::filesystem::path dir = std::filesystem::path(LUM_SOURCE_DIR) / "src" / "video";
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    std::ifstream in(entry.path());
    std::string line;
    for (int n = 1; std::getline(in, line); ++n)
      EXPECT_FALSE(line.starts_with("#include \"src/cli/")) << entry.path().string() << ":" << n << ": " << line;
  }
  EXPECT_GT(files, 10);
}

}  // namespace
}  // namespace lum::video
