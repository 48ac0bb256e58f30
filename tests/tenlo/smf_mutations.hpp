/*
 * Builds five well-formed MIDI byte images and applies single random edits to them. seeds() writes
 * one MidiFile value several times, changing its format and track list between writes, and adds
 * two images put together by hand. mutate() takes any of these buffers along with a random engine
 * owned by the caller, so a fixed engine seed reproduces the same sequence of edits.
 */
#pragma once
// Valid seed files and the byte mutations of the fuzz tests.
#include <algorithm>
#include <random>
#include <vector>

#include "tenlo/smf_writer.hpp"
#include "tests/tenlo/smf_bytes.hpp"

namespace lum::tenlo::smf_bytes {

inline std::vector<Bytes> seeds() {
  // Division 96 is shared by every written seed, because f is reused below and only its format and
  // tracks change.
  MidiFile f{MidiFileFormat::Format1, {}, 96};
  MidiTrack conductor;
  conductor.events = {meta_event(0, MetaKind::TrackName, {'s', 'o', 'n', 'g'}),
                      meta_event(0, MetaKind::SetTempo, {0x07, 0xA1, 0x20}),
                      meta_event(0, MetaKind::TimeSignature, {4, 2, 24, 8}),
                      meta_event(0, MetaKind::EndOfTrack, {})};
  MidiTrack notes;
  // One valid track mixes program change, controller, pitch bend, note on and off, a sysex and
  // notes on a second channel, so several message kinds are read from a single file.
  notes.events = {message_event(0, {0xC1, 5}), message_event(0, {0xB1, 7, 100}), message_event(0, {0xE1, 0, 0x40}),
                  message_event(0, {0x91, 60, 100}), message_event(96, {0x81, 60, 0}),
                  message_event(0, {0xF0, 0x7E, 0x7F, 0xF7}), message_event(200, {0x99, 36, 90}),
                  message_event(300, {0x89, 36, 0}), meta_event(0, MetaKind::EndOfTrack, {})};
  f.tracks = {conductor, notes};
  const Bytes format1 = write_midi_data(f);
  // Format 0 keeps only the notes track here: the conductor track is dropped, not merged into it.
  f.format = MidiFileFormat::Format0;
  f.tracks = {notes};
  const Bytes format0 = write_midi_data(f);
  // Put together by hand so status bytes can be left out. After the note-on, 0x3C 0x00 reuses its
  // status. After the meta event, 0x40 0x50 still reuses the note-on status, and 0x21 reuses the
  // one-byte 0xD3 status.
  const Bytes running = cat({header(0, 1),
                             track({0x00, 0x90, 0x3C, 0x64, 0x10, 0x3C, 0x00, 0x00, 0xFF, 0x03, 0x01, 'x',
                                          0x00, 0x40, 0x50, 0x00, 0xD3, 0x20, 0x05, 0x21, 0x00, 0xFF, 0x2F, 0x00})});
  // The RIFF wrapper has zero size fields; HeaderVariantsAreAccepted shows the reader skips these
  // fields whatever they hold.
  const Bytes riff = cat({{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a', 0, 0, 0, 0}, format1});
  // Overlapping and restruck notes, a bend range, aftertouch and controllers on
  // several channels, for the song analysis behind the reader.
  MidiTrack band;
  // The name field is set alongside the TrackName event because the reader fills name from that
  // event.
  band.name = "band";
  band.events = {meta_event(0, MetaKind::TrackName, {'b', 'a', 'n', 'd'}),
                 message_event(0, {0xB2, 101, 0}), message_event(0, {0xB2, 100, 0}), message_event(0, {0xB2, 6, 12}),
                 message_event(0, {0x92, 48, 90}), message_event(10, {0x92, 52, 80}), message_event(10, {0x93, 55, 70}),
                 message_event(20, {0xE2, 0x7F, 0x7F}), message_event(5, {0xA3, 55, 40}), message_event(5, {0xD2, 99}),
                 message_event(30, {0x92, 48, 100}), message_event(40, {0x82, 48, 0}), message_event(0, {0x82, 52, 0}),
                 message_event(0, {0xC3, 40}), message_event(100, {0x83, 55, 0}), message_event(0, {0x92, 48, 0}),
                 meta_event(0, MetaKind::SetTempo, {0x09, 0x27, 0xC0}), meta_event(0, MetaKind::EndOfTrack, {})};
  f.format = MidiFileFormat::Format1;
  // The notes track follows band, so this seed carries two channel tracks after the conductor.
  f.tracks = {conductor, band, notes};
  const Bytes multi = write_midi_data(f);
  return {format1, format0, running, riff, multi};
}

// One mutation: a byte changed, a length field blown up, bytes inserted, removed or cut.
inline void mutate(Bytes& b, std::mt19937& rng) {
  // An empty buffer can only grow, so one random byte is appended; without this, rng() % b.size()
  // below would divide by zero.
  if (b.empty()) {
    b.push_back(static_cast<std::uint8_t>(rng()));
    return;
  }
  // at is always a valid index here, so case 5 removes an existing byte and case 6 leaves at most
  // size minus one bytes.
  const std::size_t at = rng() % b.size();
  switch (rng() % 7) {
    case 0: b[at] = static_cast<std::uint8_t>(rng()); break;
    case 1: b[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
    // 0xFF starts a meta event and 0x80 has the continuation bit of a variable-length quantity
    // set, so both bytes push the reader into different paths.
    case 2: b[at] = (rng() % 2) ? 0xFF : 0x80; break;
    case 3:
      // Sets up to four bytes to 0xFF, enough to give a 32-bit length field its largest value;
      // near the end of the buffer min stops at size, so fewer bytes change.
      for (std::size_t i = at; i < std::min(b.size(), at + 4); ++i) b[i] = 0xFF;
      break;
    case 4: b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(rng())); break;
    case 5: b.erase(b.begin() + static_cast<std::ptrdiff_t>(at)); break;
    // Truncating at 0 leaves an empty buffer, which the next call handles by appending.
    default: b.resize(at); break;
  }
}

}  // namespace lum::tenlo::smf_bytes
