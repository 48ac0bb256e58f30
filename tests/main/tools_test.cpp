#include <sys/stat.h>

#include <gtest/gtest.h>

#include "src/main/tools.hpp"
#include "src/util/log.hpp"
#include "tests/support/temp_dir.hpp"

namespace lum {
namespace {

// The capture is removed before returning, so logging never writes into the local string once it
// is gone.
std::string logged_probe(const std::string& program) {
  std::string logged;
  log::set_capture(&logged);
  detect_tool_version(program);
  log::set_capture(nullptr);
  return logged;
}

TEST(DetectToolVersion, RealFfmpegAndFfprobe) {
  for (const std::string tool : {"ffmpeg", "ffprobe"}) {
    const std::string line = logged_probe(tool);
    const std::string head = "[INFO ] " + tool + " detected: " + tool + " version ";
    EXPECT_EQ(line.substr(0, head.size()), head);
    EXPECT_EQ(line.find("Copyright"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
  }
}

// Both probed at once, logged in the order ffmpeg, ffprobe.
TEST(DetectToolVersion, FfmpegToolsTogetherInOrder) {
  std::string logged;
  log::set_capture(&logged);
  detect_ffmpeg_tools();
  log::set_capture(nullptr);
  // The second line begins just past the first newline; 24 and 25 are the lengths of the two
  // prefixes.
  const auto second = logged.find('\n') + 1;
  EXPECT_EQ(logged.substr(0, 24), "[INFO ] ffmpeg detected:") << logged;
  EXPECT_EQ(logged.substr(second, 25), "[INFO ] ffprobe detected:") << logged;
  EXPECT_EQ(logged.find('\n', second), logged.size() - 1) << logged;
}

TEST(DetectToolVersion, MissingTool) {
  EXPECT_EQ(logged_probe("lum-no-such-tool"), "[INFO ] lum-no-such-tool not found\n");
}

TEST(DetectToolVersion, OutputForms) {
  test::TempDir dir;
  struct Case {
    std::string script;
    std::string message;
  };
  const Case cases[] = {
      {"printf 'tool version 1.2 Copyright (c) 2000 Someone\\nmore Copyright\\n'",
       "detected: tool version 1.2"},
      {"printf 'tool 7\\nbuilt with x\\n'", "version parsing failed"},
      {"printf 'tool 7 Copyright x'; exit 1", "not found"},
      {"printf 'tool \\377 Copyright x'", "not found"},
      {"printf 'tool \\300\\200 Copyright x'", "not found"},  // overlong form of NUL
      {"test \"$1\" = -version && printf 'caf\\303\\251 Copyright'", "detected: caf\xC3\xA9"},
  };
  int i = 0;
  for (const auto& c : cases) {
    const auto tool = dir / ("tool" + std::to_string(i++));
    test::write_file(tool, "#!/bin/sh\n" + c.script + "\n");
    // The script is run through its shebang line, so it must be executable.
    chmod(tool.c_str(), 0755);
    EXPECT_EQ(logged_probe(tool.string()), "[INFO ] " + tool.string() + " " + c.message + "\n")
        << c.script;
  }
}

}  // namespace
}  // namespace lum
