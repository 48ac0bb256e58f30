// Seeded mutations of valid files: the reader must end every case with a file or an
// error, and allocate nothing that the input's size does not account for.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

#include "tenlo/smf_reader.hpp"
#include "tests/tenlo/smf_mutations.hpp"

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
using smf_bytes::mutate;
using smf_bytes::seeds;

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
