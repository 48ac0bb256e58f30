// Seeded mutations of valid files: the reader must end every case with a file or an
// error, and allocate nothing that the input's size does not account for.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

#include "tenlo/smf_reader.hpp"
#include "tenlo/smf_writer.hpp"
#include "tests/tenlo/smf_bytes.hpp"

// The replacement pairs malloc with free; g++ cannot see that through inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<bool> tracking{false};
std::atomic<std::size_t> largest{0};
}  // namespace

// Records the largest single allocation while tracking is on.
void* operator new(std::size_t n) {
  if (tracking.load(std::memory_order_relaxed) && n > largest.load(std::memory_order_relaxed))
    largest.store(n, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace lum::tenlo {
namespace {

using smf_bytes::Bytes;
using smf_bytes::cat;

std::vector<Bytes> seeds() {
  MidiFile f{MidiFileFormat::Format1, {}, 96};
  MidiTrack conductor;
  conductor.events = {meta_event(0, MetaKind::TrackName, {'s', 'o', 'n', 'g'}),
                      meta_event(0, MetaKind::SetTempo, {0x07, 0xA1, 0x20}),
                      meta_event(0, MetaKind::TimeSignature, {4, 2, 24, 8}),
                      meta_event(0, MetaKind::EndOfTrack, {})};
  MidiTrack notes;
  notes.events = {message_event(0, {0xC1, 5}), message_event(0, {0xB1, 7, 100}), message_event(0, {0xE1, 0, 0x40}),
                  message_event(0, {0x91, 60, 100}), message_event(96, {0x81, 60, 0}),
                  message_event(0, {0xF0, 0x7E, 0x7F, 0xF7}), message_event(200, {0x99, 36, 90}),
                  message_event(300, {0x89, 36, 0}), meta_event(0, MetaKind::EndOfTrack, {})};
  f.tracks = {conductor, notes};
  const Bytes format1 = write_midi_data(f);
  f.format = MidiFileFormat::Format0;
  f.tracks = {notes};
  const Bytes format0 = write_midi_data(f);
  const Bytes running = cat({smf_bytes::header(0, 1),
                             smf_bytes::track({0x00, 0x90, 0x3C, 0x64, 0x10, 0x3C, 0x00, 0x00, 0xFF, 0x03, 0x01, 'x',
                                          0x00, 0x40, 0x50, 0x00, 0xD3, 0x20, 0x05, 0x21, 0x00, 0xFF, 0x2F, 0x00})});
  const Bytes riff = cat({{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a', 0, 0, 0, 0}, format1});
  return {format1, format0, running, riff};
}

// One mutation: a byte changed, a length field blown up, bytes inserted, removed or cut.
void mutate(Bytes& b, std::mt19937& rng) {
  if (b.empty()) {
    b.push_back(static_cast<std::uint8_t>(rng()));
    return;
  }
  const std::size_t at = rng() % b.size();
  switch (rng() % 7) {
    case 0: b[at] = static_cast<std::uint8_t>(rng()); break;
    case 1: b[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
    case 2: b[at] = (rng() % 2) ? 0xFF : 0x80; break;
    case 3:
      for (std::size_t i = at; i < std::min(b.size(), at + 4); ++i) b[i] = 0xFF;
      break;
    case 4: b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(rng())); break;
    case 5: b.erase(b.begin() + static_cast<std::ptrdiff_t>(at)); break;
    default: b.resize(at); break;
  }
}

TEST(SmfReaderFuzz, MutatedFilesEndInAFileOrAnErrorWithinTheirSize) {
  const auto base = seeds();
  std::mt19937 rng(15);
  std::size_t accepted = 0;
  for (int i = 0; i < 20000; ++i) {
    Bytes b = base[rng() % base.size()];
    const int n = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < n; ++k) mutate(b, rng);
    largest = 0;
    tracking = true;
    auto r = read_midi_data(b);
    std::optional<MidiFile> f1;
    if (r) f1 = smf_to_format1(*r);
    tracking = false;
    // Each event's record and its vector slot stay within a small multiple of its bytes.
    ASSERT_LE(largest.load(), 256 * b.size() + 256) << "case " << i;
    if (r) ++accepted;
  }
  // The mutations must leave enough valid files to reach the deeper paths.
  EXPECT_GT(accepted, 1000u);
}

}  // namespace
}  // namespace lum::tenlo
