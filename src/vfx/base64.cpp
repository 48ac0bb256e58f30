#include "src/vfx/base64.hpp"

#include <array>

namespace lum::vfx {
namespace {

constexpr std::array<int8_t, 256> make_table() {
  std::array<int8_t, 256> t{};
  t.fill(-1);
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < alphabet.size(); ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr auto table = make_table();

std::string describe_byte(unsigned char c) {
  if (c >= 0x21 && c < 0x7f) return fmt::format("`{}` (0x{:02x})", static_cast<char>(c), c);
  return fmt::format("0x{:02x}", c);
}

}  // namespace

Result<std::vector<std::byte>> decode_base64(std::string_view text) {
  // Padding: one or two "=" closing a group of four.
  size_t data_len = text.size();
  while (data_len > 0 && text[data_len - 1] == '=') --data_len;
  const size_t padding = text.size() - data_len;
  // A stray byte (a line break, say) also throws the padding off: name the byte first.
  for (size_t i = 0; i < data_len; ++i)
    if (table[static_cast<unsigned char>(text[i])] < 0)
      return failf("invalid byte {} at offset {}", describe_byte(static_cast<unsigned char>(text[i])), i);
  if (padding > 0 && (padding > 2 || text.size() % 4 != 0 || (data_len % 4) + padding != 4))
    return failf("invalid padding at offset {}", data_len);
  if (data_len % 4 == 1) return fail("invalid length: the last symbol would leave a 6-bit remainder");

  std::vector<std::byte> out;
  out.reserve(data_len / 4 * 3 + 2);
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < data_len; ++i) {
    acc = (acc << 6) | static_cast<uint32_t>(table[static_cast<unsigned char>(text[i])]);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::byte>((acc >> bits) & 0xff));
    }
  }
  // The bits of the last symbol that make no byte must be zero.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0)
    return failf("invalid last symbol {} at offset {}", describe_byte(static_cast<unsigned char>(text[data_len - 1])),
                 data_len - 1);
  return out;
}

}  // namespace lum::vfx
