#pragma once
// Text files as UTF-8, honouring a byte-order mark (UTF-8, UTF-16 LE or BE).
#include <filesystem>
#include <string>
#include <string_view>

#include "src/util/error.hpp"

namespace lum {

// A UTF-8 mark is dropped; a UTF-16 mark selects that encoding, converted to UTF-8;
// without a mark the bytes are taken as UTF-8. Malformed sequences become U+FFFD,
// so the result is always valid UTF-8.
std::string decode_text(std::string_view bytes);

// Reads a whole regular file (read_regular_file) and decodes it as above.
Result<std::string> read_text_file(const std::filesystem::path& path);

// The bytes as UTF-8, every malformed byte replaced by U+FFFD.
std::string sanitize_utf8(std::string_view bytes);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t c);

}  // namespace lum
