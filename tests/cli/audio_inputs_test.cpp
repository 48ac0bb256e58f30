// `lumo audio-inputs` as a user runs it, with and without a PulseAudio server.
#include <gtest/gtest.h>

#include "src/platform/process.hpp"
#include "tests/support/pulse_server.hpp"

namespace lum::test {
namespace {

TEST(AudioInputsCommand, PrintsTheDevicesThatCanBeCaptured) {
  struct Case {
    bool server;
    std::string sink;
    std::string out;
    bool with_sink = true;
  };
  const Case cases[] = {
      {true, "", "audio devices with default output stream config: [\n    \"Monitor of Null Output\",\n]\n"},
      // Quotes and backslashes in a name are escaped.
      {true, R"(Desk "A" \ B)",
       "audio devices with default output stream config: [\n    \"Monitor of Desk \\\"A\\\" \\\\ B\",\n]\n"},
      // A C1 control and a line separator in a name are written as escapes.
      {true, "Desk\u0085A\u2028B",
       "audio devices with default output stream config: [\n    \"Monitor of Desk\\u{85}A\\u{2028}B\",\n]\n"},
      {false, "", "audio devices with default output stream config: []\n"},
      // SDL's PulseAudio driver would crash on a server without a sink: it is passed over.
      {true, "", "audio devices with default output stream config: []\n", false},
  };
  for (const Case& c : cases) {
    PulseServer pulse(c.server, c.sink, c.with_sink);
    ASSERT_EQ(pulse.error(), "");
    pulse.use_in_this_process();
    setenv("LUM_LOG", "info", 1);
    auto r = platform::run_capture({std::string(LUM_BINARY_DIR) + "/lumo", "audio-inputs"});
    ASSERT_TRUE(r) << r.error().joined();
    EXPECT_TRUE(r->status.success()) << r->status.describe();
    EXPECT_EQ(r->out, c.out);
  }
}

}  // namespace
}  // namespace lum::test
