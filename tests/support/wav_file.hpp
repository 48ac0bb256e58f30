/*
 * Builds a whole WAV file in memory: little-endian header fields through u16 and u32, then the
 * samples, then one write.
 */
#pragma once
// A 16-bit PCM WAV file with exactly the samples a test chose.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

namespace lum::test {

inline void write_wav16(const std::filesystem::path& p, std::uint32_t rate, std::uint16_t channels,
                        std::span<const std::int16_t> interleaved) {
  std::string out;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto u16 = [&](std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
  };
  // Two bytes per sample: 22050 mono samples give 44100 data bytes.
  const auto data_bytes = static_cast<std::uint32_t>(interleaved.size() * 2);
  out += "RIFF";
  // 36 covers "WAVE" (4), the fmt chunk (8 + 16) and the data chunk header (8).
  u32(36 + data_bytes);
  out += "WAVEfmt ";
  u32(16);
  u16(1);  // PCM
  u16(channels);
  u32(rate);
  // For example 44100 Hz stereo gives 176400 bytes per second.
  u32(rate * channels * 2);
  u16(static_cast<std::uint16_t>(channels * 2));
  u16(16);
  out += "data";
  u32(data_bytes);
  // The cast keeps the two's-complement bits, so -1 is written FF FF.
  for (const std::int16_t s : interleaved) u16(static_cast<std::uint16_t>(s));
  std::ofstream(p, std::ios::binary) << out;
}

}  // namespace lum::test
