// Live capture from a real PulseAudio server: the monitor of its null sink.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <thread>

#include "src/input/audio/live/live_input.hpp"
#include "src/platform/audio_device.hpp"
#include "src/platform/process.hpp"
#include "tests/asset/log_capture.hpp"
#include "tests/support/pulse_server.hpp"

namespace lum::input {
namespace {

using Clock = std::chrono::steady_clock;

const std::atomic<bool> never(false);

// The number of capture streams the server has open.
std::size_t capture_streams() {
  auto r = platform::run_capture({"pactl", "list", "short", "source-outputs"});
  if (!r || !r->status.success()) return 99;
  return static_cast<std::size_t>(std::count(r->out.begin(), r->out.end(), '\n'));
}

// A released input's capture thread closes its stream on its own, soon: the server
// loses its capture client and SDL's driver is free for another host.
bool streams_close() {
  const auto closed = [] {
    return capture_streams() == 0 && platform::audio::host_devices({"dummy"}, never).has_value();
  };
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!closed() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return closed();
}

TEST(LiveCapture, TheDefaultOutputsMonitorDrivesTheWindow) {
  test::PulseServer pulse;
  ASSERT_EQ(pulse.error(), "");
  pulse.use_in_this_process();
  test::LogCapture log;
  const pid_t tone = pulse.play_tone(1000, 6);

  auto in = open_live_audio_input(std::nullopt, never);
  ASSERT_TRUE(in) << in.error().joined();
  EXPECT_EQ((*in)->sample_rate(), 44100u);
  for (const char* line : {"Available audio APIs: [Pulseaudio, ", "Default audio API: PULSEAUDIO\n",
                           "Capturing audio from: Monitor of Null Output\n",
                           "Default audio cfg: 2 channels, 44100 Hz, buffer default, I16\n"})
    EXPECT_NE(log.text().find(line), std::string::npos) << line << " in\n" << log.text();

  PeakFollower peak(44100);
  std::array<float, audio_window_len> window{};
  testing::internal::CaptureStdout();
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (peak.level() < 0.25f && Clock::now() < deadline) {
    EXPECT_FALSE((*in)->update(60, peak, window));
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  std::fflush(stdout);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_GE(peak.level(), 0.25f);  // the tone is at half scale
  EXPECT_NE(printed.find(", silent: false\n"), std::string::npos);
  EXPECT_EQ(capture_streams(), 1u);

  in->reset();
  EXPECT_TRUE(streams_close());
  test::PulseServer::stop_child(tone);
}

// A device that goes away is reported; the capture thread goes on until released.
TEST(LiveCapture, ALostDeviceIsLogged) {
  test::PulseServer pulse;
  ASSERT_EQ(pulse.error(), "");
  pulse.use_in_this_process();
  test::LogCapture log;
  auto in = open_live_audio_input(std::nullopt, never);
  ASSERT_TRUE(in) << in.error().joined();
  // A second sink first: a server without any sink is more than SDL copes with.
  ASSERT_TRUE(platform::run_capture({"pactl", "load-module", "module-null-sink", "sink_name=spare"}));
  ASSERT_TRUE(platform::run_capture({"pactl", "unload-module", "0"}));  // the first null sink
  const std::string want = "[ERROR] Error on audio input stream: the audio device was disconnected\n";
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (log.text().find(want) == std::string::npos && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_NE(log.text().find(want), std::string::npos) << log.text();
  in->reset();
  EXPECT_TRUE(streams_close());
}

TEST(LiveCapture, ANamedDeviceMustMatchExactly) {
  test::PulseServer pulse;
  ASSERT_EQ(pulse.error(), "");
  pulse.use_in_this_process();
  EXPECT_TRUE(open_live_audio_input("Monitor of Null Output", never));
  EXPECT_TRUE(streams_close());
  for (const char* name : {"monitor of null output", " Monitor of Null Output", "Monitor of Null Output ", ""}) {
    auto in = open_live_audio_input(name, never);
    ASSERT_FALSE(in) << name;
    EXPECT_EQ(in.error().joined(), "audio device not found");
  }
}

// No server, or one without a sink (on which SDL's PulseAudio driver would crash).
TEST(LiveCapture, WithoutAServerThereIsNothingToCapture) {
  for (const bool server : {false, true}) {
    SCOPED_TRACE(server);
    test::PulseServer nothing(server, "", false);
    ASSERT_EQ(nothing.error(), "");
    nothing.use_in_this_process();
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, "no default audio device"}, {"Monitor of Null Output", "audio device not found"}};
    for (const auto& [name, error] : cases) {
      auto in = open_live_audio_input(name, never);
      ASSERT_FALSE(in);
      EXPECT_EQ(in.error().joined(), error);
    }
  }
}

// A server that stopped answering (SIGSTOP): the wait for the capture ends with an error
// after the time limit, or at once with no input when the run stops.
TEST(LiveCapture, AFrozenServerHoldsNoStart) {
  test::PulseServer pulse;
  ASSERT_EQ(pulse.error(), "");
  pulse.use_in_this_process();
  pulse.freeze();
  for (const bool stopped : {true, false}) {
    SCOPED_TRACE(stopped);
    std::atomic<bool> run_stop = false;
    auto opened = std::async(std::launch::async, [&] { return open_live_audio_input(std::nullopt, run_stop); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run_stop = stopped;
    // Still waiting long after its limit: the test fails, and a thawed server lets it end.
    if (opened.wait_for(std::chrono::seconds(stopped ? 5 : 15)) != std::future_status::ready) {
      ADD_FAILURE() << "still waiting";
      pulse.thaw();
    }
    auto in = opened.get();
    if (stopped) {
      ASSERT_TRUE(in) << in.error().joined();
      EXPECT_EQ(*in, nullptr);
    } else {
      ASSERT_FALSE(in);
      EXPECT_EQ(in.error().joined(),
                "no default audio device: audio driver pulseaudio: the PulseAudio server did not answer within 2 s");
    }
  }
}

}  // namespace
}  // namespace lum::input
