/*
 * Tests MIDI input ports end to end. The pure parts come first: a "name:index" value is parsed, a
 * port is looked up by its short name, short names are derived, and the byte callback drops system
 * messages and queues channel messages in order. Later tests start a private JACK server, on which
 * RtMidi clients open virtual outputs, and open the input through `open_midi_port`. The test then
 * polls `update()` for what the outputs sent. A frozen-server fixture then checks that opening, a
 * stop request and closing each finish within bounded times while the server gives no answer.
 */
#include <gtest/gtest.h>
#include <rtmidi/RtMidi.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "src/input/midi/port_source.hpp"
#include "tests/support/jack/jack_server.hpp"

namespace lum::input {
namespace {

using narvo::ChanHighLvlMsg;
using Bytes = std::vector<std::uint8_t>;

// Passed as the stop flag where a test wants the open to end only by success, failure or one of
// its time limits.
const std::atomic<bool> never{false};  // a stop flag that stays unset

// The value splits at its first colon, so "A:B:2" and a Windows path both fail on the index part.
// A leading '+' is accepted, while '-' and a space are not. 18446744073709551615 is the largest
// 64-bit unsigned value and parses, and one more overflows.
TEST(MidiPortValue, NameAndIndex) {
  struct Case {
    const char* value;
    const char* name;
    std::size_t index;
    // A null error means the case must parse, giving `name` and `index`.
    const char* error;  // the whole chain when parsing fails
  };
  const Case cases[] = {
      {"Keyboard", "Keyboard", 0, nullptr},
      {"Keyboard:0", "Keyboard", 0, nullptr},
      {"Keyboard:1", "Keyboard", 1, nullptr},
      {"Keyboard:+2", "Keyboard", 2, nullptr},
      {"Key board:18446744073709551615", "Key board", 18446744073709551615u, nullptr},
      {"Keyboard:", nullptr, 0, "midi port index: cannot parse integer from empty string"},
      {"Keyboard:-1", nullptr, 0, "midi port index: invalid digit found in string"},
      {"Keyboard:+", nullptr, 0, "midi port index: invalid digit found in string"},
      {"Keyboard: 1", nullptr, 0, "midi port index: invalid digit found in string"},
      {"A:B:2", nullptr, 0, "midi port index: invalid digit found in string"},
      // A mistyped Windows path is a port value too.
      {"C:\\songs\\a.mid", nullptr, 0, "midi port index: invalid digit found in string"},
      {"Keyboard:18446744073709551616", nullptr, 0, "midi port index: number too large to fit in target type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const auto got = parse_midi_port_value(c.value);
    if (c.error != nullptr) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().joined(), c.error);
      continue;
    }
    // On an unexpected failure the message shows the whole error chain.
    ASSERT_TRUE(got) << got.error().joined();
    EXPECT_EQ(got->name, c.name);
    EXPECT_EQ(got->index, c.index);
  }
}

// The index counts only the ports whose short name matches exactly. "Keyboard" index 1 is
// therefore the port numbered 2, and index 2 finds nothing because only two ports carry that name.
TEST(MidiPortValue, FindsTheIndexthPortOfTheName) {
  const std::vector<kessel::MidiPortInfo> ports = {
      {0, "Keyboard", "a:Keyboard"}, {1, "Pads", "a:Pads"}, {2, "Keyboard", "b:Keyboard"}, {3, "keyboard", "c:keyboard"}};
  EXPECT_EQ(find_port_by_name(ports, "Keyboard", 0)->number, 0u);
  EXPECT_EQ(find_port_by_name(ports, "Keyboard", 1)->number, 2u);
  EXPECT_FALSE(find_port_by_name(ports, "Keyboard", 2));
  EXPECT_EQ(find_port_by_name(ports, "keyboard", 0)->number, 3u);  // case-sensitive
  EXPECT_FALSE(find_port_by_name(ports, "KEYBOARD", 0));
  EXPECT_FALSE(find_port_by_name(ports, "a:Keyboard", 0));  // the short names are matched
}

// The low nibble of the status byte is the channel, so 0x93 gives channel 3. A lone 0xC2 still
// yields program 0, and 0x7F as channel pressure becomes 1.0. A lone 0x90 and an empty message
// queue nothing, and every 0xF* status is dropped.
TEST(MidiPortCallback, ChannelMessagesPassSystemMessagesDrop) {
  struct Case {
    Bytes bytes;
    std::vector<ChanHighLvlMsg> sent;
  };
  const Case cases[] = {
      {{0x93, 60, 100}, {{3, narvo::NoteOn{60, 100, std::nullopt}}}},
      {{0xC5, 0x10}, {{5, narvo::ProgramChange{16}}}},
      {{0xC2}, {{2, narvo::ProgramChange{0}}}},
      {{0xD1, 0x7F}, {{1, narvo::ChannelAftertouch{1.0f}}}},
      {{0xF8}, {}},                      // clock
      {{0xFE}, {}},                      // active sensing
      {{0x90}, {}},                      // a lone status of another kind
      {{0xF1, 0x12}, {}},                // time code quarter frame
      {{0xF2, 0x01, 0x02}, {}},          // song position
      {{0xF3, 0x05}, {}},                // song select
      {{0xF0, 0x7E, 0x7F, 0xF7}, {}},    // system exclusive
      {{}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    MidiMessageQueue q;
    on_midi_message(c.bytes, q);
    EXPECT_EQ(q.take_all(), c.sent);
  }
}

// `take_all` hands over everything queued and empties the queue. Variant index 0 is the note-on
// and 1 the note-off, so the order they were sent in survives.
TEST(MidiPortCallback, QueueKeepsArrivalOrderUntilTaken) {
  MidiMessageQueue q;
  on_midi_message(Bytes{0x90, 1, 1}, q);
  on_midi_message(Bytes{0x80, 1, 0}, q);
  const auto first = q.take_all();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].msg.index(), 0u);
  EXPECT_EQ(first[1].msg.index(), 1u);
  EXPECT_TRUE(q.take_all().empty());
}

// Everything up to the first colon is cut. A trailing "14:0" style address after a space also
// goes, but a plain trailing number such as "Port 2" stays.
TEST(MidiPortNames, ClientPrefixAndAlsaAddressAreDropped) {
  EXPECT_EQ(kessel::short_port_name("synth:Keyboard"), "Keyboard");
  EXPECT_EQ(kessel::short_port_name("Midi Through:Midi Through Port-0 14:0"), "Midi Through Port-0");
  EXPECT_EQ(kessel::short_port_name("a:b:c"), "b:c");
  EXPECT_EQ(kessel::short_port_name("plain"), "plain");
  EXPECT_EQ(kessel::short_port_name("x:Port 2"), "Port 2");
}

// The server name carries the pid so that no running server matches. JACK_NO_START_SERVER keeps
// the JACK client from starting one itself.
TEST(MidiPortWithoutAServer, NothingIsFoundAndTheReasonIsGiven) {
  // A server name nobody runs; there is no ALSA sequencer on the test machines either.
  setenv("JACK_DEFAULT_SERVER", ("lumtest_none_" + std::to_string(::getpid())).c_str(), 1);
  setenv("JACK_NO_START_SERVER", "1", 1);
  const auto src = open_midi_port("Keyboard", never);
  ASSERT_FALSE(src);
  EXPECT_EQ(src.error().text(), "midi input port 'Keyboard' not found");
  // The innermost entry of the error chain holds the reason. Depending on whether ALSA is
  // reachable, it either says no ports were found or starts with the ALSA listing prefix.
  const std::string reason = src.error().chain().back();
  EXPECT_TRUE(reason == "no MIDI input ports (no ALSA sequencer and no JACK server)" ||
              reason.starts_with("MIDI input ports (ALSA)"))
      << reason;
}

// Two virtual outputs named Keyboard and one named Pads, on a private JACK server.
class MidiPortOnJack : public ::testing::Test {
 protected:
  // An empty `server.error()` means the private server is up. Two clients each open an output
  // named "Keyboard", so that name can be chosen with index 0 or 1, and a third client opens
  // "Pads".
  void SetUp() override {
    ASSERT_EQ(server.error(), "");
    for (const char* client : {"first", "second"}) {
      keyboards.push_back(std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, client));
      keyboards.back()->openVirtualPort("Keyboard");
    }
    pads = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "third");
    pads->openVirtualPort("Pads");
  }

  // Bounded wait for `n` messages.
  static std::vector<ChanHighLvlMsg> take(MidiSource& src, std::size_t n) {
    std::vector<ChanHighLvlMsg> got;
    // Up to 250 polls 20 ms apart, about 5 s in all. The loop stops once `n` messages have
    // arrived, and a shortfall shows up as a mismatch in the caller's comparison.
    for (int i = 0; i < 250 && got.size() < n; ++i) {
      for (auto& m : src.update()) got.push_back(m);
      if (got.size() < n) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return got;
  }

  // Members are destroyed in reverse order, so the RtMidi clients close before the server goes
  // down.
  test::JackServer server;
  std::vector<std::unique_ptr<RtMidiOut>> keyboards;
  std::unique_ptr<RtMidiOut> pads;
};

TEST_F(MidiPortOnJack, TheSecondPortOfANameDeliversItsMessagesInOrder) {
  auto src = open_midi_port("Keyboard:1", never);
  ASSERT_TRUE(src) << src.error().joined();
  // A port source starts with beat and bar time at zero.
  EXPECT_EQ((*src)->midi_beat(), 0.0f);
  EXPECT_EQ((*src)->bar_time(), 0.0f);
  // A message of the first Keyboard must not arrive; system messages are dropped.
  Bytes other{0x90, 1, 1};
  keyboards[0]->sendMessage(&other);
  for (Bytes b : {Bytes{0xF8}, Bytes{0x91, 60, 100}, Bytes{0xF2, 1, 2}, Bytes{0xB1, 7, 127}, Bytes{0xF0, 1, 0xF7}})
    keyboards[1]->sendMessage(&b);
  // Only the note-on and the control change of `keyboards[1]` pass. Controller value 127 arrives
  // as 1.0.
  const auto got = take(**src, 2);
  EXPECT_EQ(got, (std::vector<ChanHighLvlMsg>{{1, narvo::NoteOn{60, 100, std::nullopt}},
                                              {1, narvo::ControlChange{7, 1.0f}}}));
  // After a further pause nothing more may arrive, not even the note from the other Keyboard
  // output.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE((*src)->update().empty());
}

// "Left: Keys" would fail the index parse at its first colon, yet it opens, because the whole
// value names an existing port. "Left: Keys:1" names no port, so the parse error stands.
TEST_F(MidiPortOnJack, APortWhoseNameHoldsAColonIsNamedWhole) {
  RtMidiOut split(RtMidi::UNIX_JACK, "fourth");
  split.openVirtualPort("Left: Keys");
  auto src = open_midi_port("Left: Keys", never);
  ASSERT_TRUE(src) << src.error().joined();
  Bytes note{0x90, 61, 90};
  split.sendMessage(&note);
  EXPECT_EQ(take(**src, 1), (std::vector<ChanHighLvlMsg>{{0, narvo::NoteOn{61, 90, std::nullopt}}}));
  // Other values still split at their first colon.
  const auto index = open_midi_port("Left: Keys:1", never);
  ASSERT_FALSE(index);
  EXPECT_EQ(index.error().joined(), "midi port index: invalid digit found in string");
}

TEST_F(MidiPortOnJack, UnknownPortsFailWithTheListing) {
  // Each value misses for a different reason. Matching is case-sensitive, there is no third
  // Keyboard, and a name prefix does not match.
  for (const char* value : {"keyboard", "Keyboard:2", "Pad"}) {
    SCOPED_TRACE(value);
    const auto src = open_midi_port(value, never);
    ASSERT_FALSE(src);
    // With no colon, `find` returns npos and `substr` keeps the whole value.
    const std::string name = std::string(value).substr(0, std::string(value).find(':'));
    EXPECT_EQ(src.error().text(), "midi input port '" + name + "' not found");
    // The innermost chain entry lists every port as "short (full)".
    const std::string listing = src.error().chain().back();
    EXPECT_NE(listing.find("Keyboard (first:Keyboard)"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Keyboard (second:Keyboard)"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Pads (third:Pads)"), std::string::npos) << listing;
  }
}

// The same ports on a server that stops answering (SIGSTOP) while lumo's client waits.
class MidiPortOnAFrozenJack : public MidiPortOnJack {
 protected:
  // The test's own clients close through the server.
  void TearDown() override { server.thaw(); }

  // Runs `f` on a thread; one still running after `limit` fails the test, and the
  // server is thawed so that it returns. Limits are generous for a loaded machine.
  template <class F>
  void within(std::chrono::seconds limit, F f) {
    // Running `f` on its own thread lets a hang be detected. Thawing then lets `f` return so that
    // `get()` does not block forever, and `get()` rethrows anything `f` threw.
    auto done = std::async(std::launch::async, std::move(f));
    if (done.wait_for(limit) != std::future_status::ready) {
      ADD_FAILURE() << "still waiting for the server after " << limit.count() << " s";
      server.thaw();
    }
    done.get();
  }

  // The first bound is how long to wait for the server's answer. The stop test passes 20 s there
  // so that the stop comes first.
  static constexpr kessel::MidiServerTimes short_times{std::chrono::milliseconds(500), std::chrono::milliseconds(300)};
};

// The server is frozen before the open, so after 500 ms without an answer JACK counts as absent
// and the listing reason says so.
TEST_F(MidiPortOnAFrozenJack, ItCountsAsAbsentAfterTheAnswerTime) {
  server.freeze();
  within(std::chrono::seconds(5), [] {
    const auto src = open_midi_port("Keyboard", never, short_times);
    ASSERT_FALSE(src);
    EXPECT_EQ(src.error().joined(),
              "midi input port 'Keyboard' not found: no MIDI input ports (no ALSA sequencer, and the JACK server does "
              "not answer)");
  });
}

// The stop comes at 200 ms, long before the 20 s answer time. The result is a success holding a
// null source, so a stop is neither a port nor an error.
TEST_F(MidiPortOnAFrozenJack, AStopEndsTheWaitWithoutASourceOrError) {
  server.freeze();
  std::atomic<bool> stop{false};
  std::jthread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
  });
  // Well inside the answer time.
  within(std::chrono::seconds(5), [&] {
    const auto src = open_midi_port("Keyboard", stop, {std::chrono::seconds(20), std::chrono::milliseconds(300)});
    ASSERT_TRUE(src) << src.error().joined();
    EXPECT_EQ(*src, nullptr);
  });
}

// The port opens while the server still answers. Destroying the source after the freeze must still
// return, which `within` bounds at 5 s, and `TearDown` thaws the server afterwards.
TEST_F(MidiPortOnAFrozenJack, AnOpenPortClosesWithinTheCloseTime) {
  auto src = open_midi_port("Keyboard", never, short_times);
  ASSERT_TRUE(src) << src.error().joined();
  server.freeze();
  within(std::chrono::seconds(5), [&] { src->reset(); });
}

}  // namespace
}  // namespace lum::input
