// The audio device layer against a real PulseAudio server with a null sink.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>

#include "src/platform/audio_device.hpp"
#include "src/platform/process.hpp"
#include "tests/support/pulse_server.hpp"

namespace lum::platform::audio {
namespace {

const HostId pulse{"pulseaudio"};
const std::atomic<bool> never(false);

// SDL's PulseAudio driver of an earlier test still speaks to that test's server.
void leave_pulse() { ASSERT_TRUE(host_devices({"dummy"}, never)); }

TEST(AudioDevice, HostNamesComeFromTheDriverName) {
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"pulseaudio", "Pulseaudio", "PULSEAUDIO"}, {"alsa", "Alsa", "ALSA"}, {"disk", "Disk", "DISK"}};
  for (const auto& [driver, short_name, display] : cases) {
    EXPECT_EQ(host_short_name({driver}), short_name);
    EXPECT_EQ(host_display_name({driver}), display);
  }
}

class AudioDevicePulse : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(server_.error(), "");
    server_.use_in_this_process();
    leave_pulse();
  }
  Device monitor() {
    auto d = default_output_device(pulse, never);
    EXPECT_TRUE(d) << d.error().joined();
    if (!d || !*d) throw std::runtime_error("no monitor of the default output");
    return **d;
  }
  test::PulseServer server_;
};

TEST_F(AudioDevicePulse, ListsTheMonitorOfTheNullSinkAsTheDefaultOutput) {
  const auto hosts = available_hosts(never);
  ASSERT_FALSE(hosts.empty());
  EXPECT_EQ(hosts.front(), pulse);  // SDL tries PulseAudio first
  EXPECT_EQ(default_host(never).value_or(HostId{}), pulse);

  const Device d = monitor();
  EXPECT_EQ(d.host(), pulse);
  EXPECT_EQ(d.name().value_or(""), "Monitor of Null Output");
  const StreamConfig want{.channels = 2, .sample_rate = 44100, .buffer_frames = 0, .format = SampleFormat::I16};
  EXPECT_EQ(d.default_config().value_or(StreamConfig{}), want);
  ASSERT_EQ(d.supported_configs().value_or(std::vector<ConfigRange>{}).size(), 1u);

  const auto devices = host_devices(pulse, never);
  ASSERT_TRUE(devices) << devices.error().joined();
  ASSERT_EQ(devices->size(), 1u);
  EXPECT_EQ((*devices)[0].name().value_or(""), "Monitor of Null Output");
}

// A tone played on the sink arrives through its monitor in each sample type SDL converts to.
TEST_F(AudioDevicePulse, CapturesWhatTheDefaultOutputPlays) {
  const Device d = monitor();
  const pid_t tone = server_.play_tone(440, 5);
  for (SampleFormat format : {SampleFormat::I16, SampleFormat::U16, SampleFormat::F32}) {
    std::atomic<double> loudest = 0;
    std::atomic<bool> wrong_type = false;
    auto on_data = [&](CaptureData data) {
      std::visit(
          [&](auto samples) {
            using T = typename decltype(samples)::element_type;
            const bool right = format == SampleFormat::I16   ? std::is_same_v<T, const std::int16_t>
                               : format == SampleFormat::U16 ? std::is_same_v<T, const std::uint16_t>
                                                             : std::is_same_v<T, const float>;
            if (!right) wrong_type = true;
            for (auto v : samples) {
              double x = format == SampleFormat::U16 ? double(v) - 32768 : double(v);
              if (format != SampleFormat::F32) x /= 32768;
              if (std::abs(x) > loudest) loudest = std::abs(x);
            }
          },
          data);
    };
    auto stream = build_input_stream(d, 2, 48000, format, on_data, [](std::string_view) {}, never);
    ASSERT_TRUE(stream) << stream.error().joined();
    ASSERT_TRUE(stream->play());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (loudest < 0.25 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(loudest, 0.25) << sample_format_name(format);
    EXPECT_LE(loudest, 1.0);
    EXPECT_FALSE(wrong_type);

    // While the stream is open its driver stays; another host is refused, not switched to.
    auto other = host_devices({"dummy"}, never);
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().joined(), "audio driver pulseaudio is busy with an open stream");
  }
  test::PulseServer::stop_child(tone);
  EXPECT_TRUE(host_devices({"dummy"}, never)) << "closed streams release the driver";
}

TEST_F(AudioDevicePulse, RefusesConfigurationsItCannotCapture) {
  const Device d = monitor();
  for (auto [channels, rate] : {std::pair<int, std::uint32_t>{0, 44100}, {2, 0}}) {
    auto s = build_input_stream(d, static_cast<std::uint16_t>(channels), rate, SampleFormat::F32,
                                [](CaptureData) {}, [](std::string_view) {}, never);
    EXPECT_FALSE(s);
  }
}

// Two sinks described alike: the default one's monitor is captured, whichever it is.
TEST(AudioDeviceTwins, TheDefaultOutputIsFoundByItsSinkNotItsDescription) {
  test::PulseServer server(true, "Twin");
  ASSERT_EQ(server.error(), "");
  server.use_in_this_process();
  leave_pulse();
  ASSERT_TRUE(run_capture({"pactl", "load-module", "module-null-sink", "sink_name=second",
                           "sink_properties=device.description=Twin"}));
  const std::pair<std::string, std::string> cases[] = {{"second", "Monitor of Twin (2)"}, {"null", "Monitor of Twin"}};
  for (const auto& [sink, monitor] : cases) {
    ASSERT_TRUE(run_capture({"pactl", "set-default-sink", sink}));
    auto d = default_output_device(pulse, never);
    ASSERT_TRUE(d && *d) << sink << (d ? "" : d.error().joined());
    EXPECT_EQ((*d)->name().value_or(""), monitor);
  }
}

// A server that accepts connections and never answers (SIGSTOP) is given up on after the
// time limit, or as soon as the caller stops; SDL's driver is never started on it.
TEST_F(AudioDevicePulse, AFrozenServerIsGivenUpOnInTimeOrAtAStop) {
  server_.freeze();
  // A call still waiting long after its limit fails the test; the server is thawed so
  // that it can end.
  // Limits well past the 2 s wait and the 100 ms stop check, for a loaded machine.
  const auto within = [&](std::chrono::milliseconds limit, auto call) {
    auto task = std::async(std::launch::async, call);
    if (task.wait_for(limit) != std::future_status::ready) {
      ADD_FAILURE() << "still waiting after " << limit.count() << " ms";
      server_.thaw();
    }
    return task.get();
  };
  const auto host = within(std::chrono::seconds(10), [] { return default_host(never); });
  ASSERT_FALSE(host);
  EXPECT_EQ(host.error().joined(), "audio driver pulseaudio: the PulseAudio server did not answer within 2 s");

  std::atomic<bool> stop = false;
  auto devices = std::async(std::launch::async, [&] { return host_devices(pulse, stop); });
  EXPECT_EQ(devices.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout) << "it waits at first";
  stop = true;
  const auto stopped = within(std::chrono::seconds(5), [&] { return devices.get(); });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().joined(), "audio driver pulseaudio: stopped while waiting for the PulseAudio server");
}

}  // namespace
}  // namespace lum::platform::audio
