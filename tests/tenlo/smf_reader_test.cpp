/*
 * Checks the MIDI reader against byte images and files, comparing errors by their full text. The
 * images come from the smf_bytes helpers header, track and cat. error_of turns each read result
 * into "ok" or the error string, so a single table can hold the refused inputs. Later tests
 * round-trip MidiFile values through write_midi_data and read_midi_data or read_midi_file, and the
 * last test covers smf_to_format1 splitting a format-0 song.
 */
#include <gtest/gtest.h>

#include <string>

#include "tenlo/smf_reader.hpp"
#include "tenlo/smf_writer.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/unreadable_files.hpp"
#include "tests/tenlo/smf_bytes.hpp"

namespace lum::tenlo {
namespace {

using smf_bytes::Bytes;
using smf_bytes::cat;
using smf_bytes::end_of_track;
using smf_bytes::header;
using smf_bytes::track;

// Returning "ok" on success makes a case that expected an error fail with a readable mismatch,
// instead of reading error() from a value.
std::string error_of(const Bytes& bytes) {
  auto r = read_midi_data(bytes);
  return r ? "ok" : to_string(r.error());
}

// std::get throws bad_variant_access if the body holds the other alternative, so a wrong event
// kind fails the test instead of being misread.
const SmfMessage& message(const SmfEvent& e) { return std::get<SmfMessage>(e.body); }
const SmfMetaEvent& meta(const SmfEvent& e) { return std::get<SmfMetaEvent>(e.body); }

TEST(SmfReader, RefusesEveryStructuralFaultWithItsText) {
  // The same truncation text is wrapped in MidiError or MetaError depending on which part of the
  // event ran out, so those variants are built from it.
  const std::string ends = "Error(Io { kind: InvalidData, message: \"file ends before it should\" })";
  const std::string msg_ends = "MidiError(" + ends + ")";
  const std::string meta_ends = "MetaError(" + ends + ")";
  const std::string meta_short =
      "MetaError(Error(Io { kind: InvalidData, message: \"Stream ended before specified number of bytes could be "
      "read\" }))";
  const std::string meta_len = "MetaError(OtherErr(\"Couldn't read time for meta command\"))";
  const std::string sysex_running =
      "MidiError(OtherErr(\"Running status not permitted with meta and sysex event\"))";
  const std::string division = "InvalidSMFFile(\"Division must be a positive number of ticks per quarter note\")";
  struct Case {
    const char* what;
    Bytes bytes;
    std::string error;
  };
  // Format 1 with one declared track; the division comes from header's default, which
  // HeaderVariantsAreAccepted reads back as 96.
  const Bytes h1 = header(1, 1);
  // The second argument of track sets the declared chunk length apart from the body. Length 3 for
  // a 4-byte event is the "event past the chunk" case. Length 8 over end_of_track makes the reader
  // run out of file at the next delta.
  const Case cases[] = {
      {"empty file", {}, ends},
      {"short header", Bytes(h1.begin(), h1.begin() + 13), ends},
      {"short RIFF header", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'}, ends},
      {"header magic", cat({{'M', 'T', 'h', 'e', 0, 0, 0, 6, 0, 1, 0, 0, 0, 96}}),
       "InvalidSMFFile(\"Invalid header magic\")"},
      {"format 3", header(3, 0), "InvalidSMFFile(\"Invalid format bytes\")"},
      {"division 0", header(1, 0, 0), division},
      {"SMPTE division", header(1, 0, 0xE728), division},
      {"no track after header", h1, ends},
      {"short chunk length", cat({h1, {'M', 'T', 'r', 'k', 0, 0}}), ends},
      {"track magic", cat({h1, {'M', 'T', 'r', 'x', 0, 0, 0, 4}, end_of_track}),
       "InvalidSMFFile(\"Invalid track magic\")"},
      {"delta of 9 bytes", cat({h1, track({0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00})}),
       "InvalidSMFFile(\"Variable length value too long\")"},
      {"chunk length 0", cat({h1, track(end_of_track, 0)}), "InvalidSMFFile(\"Invalid MIDI file\")"},
      {"event past the chunk", cat({h1, track({0x00, 0x90, 0x3C, 0x64}, 3)}), "InvalidSMFFile(\"Invalid MIDI file\")"},
      {"ends at a delta", cat({h1, track(end_of_track, 8)}), ends},
      {"ends at a status byte", cat({h1, track({0x00}, 4)}), ends},
      {"ends in message data", cat({h1, track({0x00, 0x90, 0x3C}, 4)}), msg_ends},
      {"ends before sysex F7", cat({h1, track({0x00, 0xF0, 0x01, 0x02}, 6)}), msg_ends},
      {"running status after sysex", cat({h1, track({0x00, 0xF0, 0x01, 0xF7, 0x00, 0x3C, 0x64})}), sysex_running},
      {"running status first in track", cat({h1, track({0x00, 0x3C, 0x64})}), "MidiError(InvalidStatus(0))"},
      {"running status from an earlier track",
       cat({header(1, 2), track({0x00, 0x90, 0x3C, 0x64}), track({0x00, 0x3C, 0x00})}), "MidiError(InvalidStatus(0))"},
      {"ends at meta type", cat({h1, track({0x00, 0xFF}, 4)}), meta_ends},
      {"meta length ends", cat({h1, track({0x00, 0xFF, 0x01, 0x81}, 8)}), meta_len},
      {"meta length of 9 bytes", cat({h1, track({0x00, 0xFF, 0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80})}),
       meta_len},
      {"meta data ends", cat({h1, track({0x00, 0xFF, 0x01, 0x05, 'a', 'b'}, 9)}), meta_short},
      {"meta length near 2^63", cat({h1, track({0x00, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})}),
       meta_short},
  };
  // << c.what labels a failure with the case name, because the byte images alone are hard to tell
  // apart.
  for (const auto& c : cases) EXPECT_EQ(error_of(c.bytes), c.error) << c.what;
}

// A file that cannot be opened gives the system's error; one that is not regular is
// refused at once (a FIFO would wait for a writer, a device could be read without end).
TEST(SmfReader, FilesItCannotReadGiveTheirReason) {
  lum::test::TempDir dir;
  std::filesystem::create_directory(dir / "folder.mid");
  lum::test::plant_unreadable(lum::test::Unreadable::Fifo, dir / "fifo.mid");
  lum::test::plant_unreadable(lum::test::Unreadable::DevZeroLink, dir / "zero.mid");
  // The not-regular message embeds the full path, so it is built from the same TempDir instead of
  // written out literally.
  const auto not_regular = [&](const char* file) {
    return "Error(Io { kind: InvalidData, message: \"" + (dir / file).string() + " is not a regular file\" })";
  };
  struct Case {
    const char* file;
    std::string error;
  };
  // Codes 2 and 21 are the Linux errno values ENOENT and EISDIR from opening. The FIFO and the
  // link to /dev/zero are refused before any read.
  const Case cases[] = {
      {"none.mid", "Error(Os { code: 2, message: \"No such file or directory\" })"},
      {"folder.mid", "Error(Os { code: 21, message: \"Is a directory\" })"},
      {"fifo.mid", not_regular("fifo.mid")},
      {"zero.mid", not_regular("zero.mid")},
  };
  for (const Case& c : cases) {
    auto r = read_midi_file(dir / c.file);
    // ASSERT_FALSE ends the whole test on an unexpected success, before error() is read from a
    // value.
    ASSERT_FALSE(r) << c.file;
    EXPECT_EQ(to_string(r.error()), c.error) << c.file;
  }
}

TEST(SmfReader, HeaderVariantsAreAccepted) {
  const Bytes plain = cat({header(1, 1), track(end_of_track)});
  // The 20-byte RIFF prefix holds arbitrary size and type fields; the result must equal the plain
  // read, so these fields are skipped unchecked.
  const Bytes riff = cat({{'R', 'I', 'F', 'F', 1, 2, 3, 4, 'X', 'Y', 'Z', 'W', 'd', 'a', 't', 'a', 9, 9, 9, 9}, plain});
  auto a = read_midi_data(plain);
  auto b = read_midi_data(riff);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(a->division, 96);

  Bytes byte8 = plain;
  // Byte 8 is the high byte of the format field; the format still reads as 1, so only the low byte
  // decides it.
  byte8[8] = 0x7E;
  auto c = read_midi_data(byte8);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->format, MidiFileFormat::Format1);

  // No track declared: nothing after byte 14 is read.
  auto d = read_midi_data(cat({header(0, 0), {'j', 'u', 'n', 'k'}}));
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->tracks.empty());
}

TEST(SmfReader, CountsBytesByShortestEncodingAndRunningStatus) {
  // Delta 5 written as 0x80 0x05 counts one byte, so the chunk length is 4, not 5.
  auto long_delta = read_midi_data(cat({header(1, 1), track({0x80, 0x05, 0xFF, 0x2F, 0x00}, 4)}));
  ASSERT_TRUE(long_delta) << to_string(long_delta.error());
  // The two-byte, non-shortest delta still decodes to 5.
  EXPECT_EQ(long_delta->tracks[0].events[0].delta, 5u);

  // Running status: the event 0x3C 0x00 counts 1 + 2, and holds the status byte.
  // A meta event in between keeps the status; an event after EndOfTrack is still read.
  const Bytes body{0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00, 0x10, 0x3C, 0x00,
                   0x00, 0xC2, 0x05, 0x00, 0x07, 0x00, 0xF0, 0x7E, 0x01, 0xF7};
  // Expected trace of body: note-on; EndOfTrack; after delta 0x10, 0x3C 0x00 rebuilt as 0x90 0x3C
  // 0x00; program change 0xC2 0x05; 0x07 rebuilt as 0xC2 0x07; then the sysex, six events in all.
  auto r = read_midi_data(cat({header(1, 1), track(body)}));
  ASSERT_TRUE(r) << to_string(r.error());
  const auto& ev = r->tracks[0].events;
  // Guards the indexed reads below, so a short event list fails here instead of reading out of
  // range.
  ASSERT_EQ(ev.size(), 6u);
  EXPECT_EQ(message(ev[0]).bytes, (Bytes{0x90, 0x3C, 0x64}));
  EXPECT_EQ(meta(ev[1]).kind, MetaKind::EndOfTrack);
  EXPECT_EQ(ev[2].delta, 0x10u);
  EXPECT_EQ(message(ev[2]).bytes, (Bytes{0x90, 0x3C, 0x00}));
  EXPECT_EQ(message(ev[3]).bytes, (Bytes{0xC2, 0x05}));
  EXPECT_EQ(message(ev[4]).bytes, (Bytes{0xC2, 0x07}));
  EXPECT_EQ(message(ev[5]).bytes, (Bytes{0xF0, 0x7E, 0x01, 0xF7}));
}

TEST(SmfReader, MetaEventsKeepDataAndTheLastTexts) {
  // Both TrackName events are read, and t.name comes out as UTF-8 text taken from the later one.
  const Bytes body{0x00, 0xFF, 0x08, 0x02, 'h', 'i',        // unassigned type
                   0x00, 0xFF, 0x80, 0x01, 0x2A,            // type with the top bit set
                   0x00, 0xFF, 0x03, 0x03, 'o', 'l', 'd',   // first name
                   0x00, 0xFF, 0x03, 0x02, 0xE9, 0xFC,      // second name, ISO-8859-1
                   0x00, 0xFF, 0x02, 0x03, 0xA9, ' ', 'X',  // copyright
                   0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
  auto r = read_midi_data(cat({header(1, 1), track(body)}));
  ASSERT_TRUE(r) << to_string(r.error());
  const auto& t = r->tracks[0];
  EXPECT_EQ(meta(t.events[0]).kind, MetaKind::Unknown);
  EXPECT_EQ(meta(t.events[0]).data, (Bytes{'h', 'i'}));
  EXPECT_EQ(meta(t.events[1]).kind, MetaKind::Unknown);
  // Even for a type the reader does not know, the declared length is kept along with the data.
  EXPECT_EQ(meta(t.events[1]).length, 1u);
  // Index 5 is the tempo event: every meta event, known or not, stays in the list, so indices
  // follow the order of the body.
  EXPECT_EQ(meta(t.events[5]).kind, MetaKind::SetTempo);
  EXPECT_EQ(t.name, "\u00e9\u00fc");
  EXPECT_EQ(t.copyright, "\u00a9 X");
}

TEST(SmfReader, FileAndMemoryAgreeAcrossReadBlocks) {
  // A meta event longer than the file reader's block, and events after it.
  MidiFile f{MidiFileFormat::Format1, {}, 480};
  MidiTrack t;
  t.name = "lead";
  t.events.push_back(meta_event(0, MetaKind::TrackName, {'l', 'e', 'a', 'd'}));
  t.events.push_back(meta_event(0, MetaKind::SequencerSpecific, Bytes(200'000, 0x55)));
  // 300 notes follow the long meta event, so reading must carry on correctly after data that
  // crossed blocks; i % 128 keeps each note number a valid data byte.
  for (int i = 0; i < 300; ++i) t.events.push_back(message_event(120, {0x91, static_cast<std::uint8_t>(i % 128), 90}));
  t.events.push_back(meta_event(0, MetaKind::EndOfTrack, {}));
  f.tracks = {t, t};
  const Bytes bytes = write_midi_data(f);
  lum::test::TempDir dir;
  lum::test::write_file(dir / "song.mid", std::string(bytes.begin(), bytes.end()));
  auto from_file = read_midi_file(dir / "song.mid");
  ASSERT_TRUE(from_file) << to_string(from_file.error());
  // Comparing with f also checks that the name set directly on t matches what the reader takes
  // from the TrackName event.
  EXPECT_EQ(*from_file, f);
  // value() throws if the in-memory read fails, which fails the test.
  EXPECT_EQ(read_midi_data(bytes).value(), f);
}

TEST(SmfToFormat1, SplitsFormat0ByChannel) {
  MidiFile f0{MidiFileFormat::Format0, {}, 96};
  MidiTrack t;
  t.name = "song";
  t.copyright = "me";
  t.events = {
      meta_event(0, MetaKind::TrackName, {'s', 'o', 'n', 'g'}),
      message_event(10, {0x99, 36, 100}),
      meta_event(5, MetaKind::SetTempo, {0x07, 0xA1, 0x20}),
      message_event(5, {0x90, 60, 100}),
      message_event(20, {0x89, 36, 0}),
      message_event(30, {0x80, 60, 0}),
  };
  f0.tracks = {t, t};  // the second track of a format-0 file is dropped
  auto f1 = smf_to_format1(f0);
  ASSERT_TRUE(f1);
  EXPECT_EQ(f1->format, MidiFileFormat::Format1);
  EXPECT_EQ(f1->division, 96);
  ASSERT_EQ(f1->tracks.size(), 3u);
  EXPECT_EQ(f1->tracks[0].name, "song");
  EXPECT_EQ(f1->tracks[0].copyright, "me");
  EXPECT_FALSE(f1->tracks[1].name);
  // Deltas of each new track add up to the absolute ticks 0, 15 / 20, 70 / 10, 40.
  const std::vector<std::vector<std::uint64_t>> deltas{{0, 15}, {20, 50}, {10, 30}};
  for (std::size_t i = 0; i < 3; ++i) {
    std::vector<std::uint64_t> got;
    for (const auto& e : f1->tracks[i].events) got.push_back(e.delta);
    EXPECT_EQ(got, deltas[i]) << "track " << i;
  }
  // Track 2 is channel 9, so its second event is the 0x89 note-off, with its bytes unchanged.
  EXPECT_EQ(message(f1->tracks[2].events[1]).bytes, (Bytes{0x89, 36, 0}));

  MidiFile f1_in = f0;
  f1_in.format = MidiFileFormat::Format1;
  // A format-1 input comes back unchanged, with both tracks kept; format 2 is refused.
  EXPECT_EQ(smf_to_format1(f1_in), f1_in);
  f1_in.format = MidiFileFormat::Format2;
  EXPECT_FALSE(smf_to_format1(f1_in));
  // A format-0 file with no track has nothing to split, so it is refused.
  EXPECT_FALSE(smf_to_format1(MidiFile{MidiFileFormat::Format0, {}, 96}));
}

}  // namespace
}  // namespace lum::tenlo
