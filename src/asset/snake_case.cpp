/*
 * Builds a snake_case name from UTF-8 text. ICU's root-locale word iterator splits the text into
 * segments, and segments without any letter or digit are dropped. split_humps cuts each kept
 * segment further at underscores and case changes, and the pieces are lower-cased and joined with
 * '_'.
 */
#include "src/asset/snake_case.hpp"

#include <memory>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace lum::asset {

namespace {

bool is_lower(UChar32 c) { return u_isULowercase(c); }
bool is_upper(UChar32 c) { return u_isUUppercase(c); }
bool is_alnum(UChar32 c) {
  return u_isUAlphabetic(c) || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Cuts one word segment at underscores and at camel-case humps.
void split_humps(const std::vector<UChar32>& w, std::vector<std::vector<UChar32>>& pieces) {
  enum class Mode { None, Lower, Upper } mode = Mode::None;
  std::size_t start = 0;
  auto emit = [&](std::size_t from, std::size_t to) {
    if (to > from) pieces.emplace_back(w.begin() + static_cast<long>(from), w.begin() + static_cast<long>(to));
  };
  for (std::size_t i = 0; i < w.size(); ++i) {
    UChar32 c = w[i];
    if (c == '_') {
      // Leading and doubled underscores move `start` past themselves, so no piece begins with '_'
      // or is empty.
      if (start == i) start = i + 1;
      continue;
    }
    if (i + 1 == w.size()) {
      emit(start, w.size());
      break;
    }
    UChar32 n = w[i + 1];
    // Digits and other caseless characters keep the previous mode, so "v2Beta" splits after the 2
    // into "v2" and "Beta".
    Mode next = is_lower(c) ? Mode::Lower : is_upper(c) ? Mode::Upper : mode;
    if (n == '_' || (next == Mode::Lower && is_upper(n))) {
      emit(start, i + 1);
      start = i + 1;
      mode = Mode::None;
    } else if (mode == Mode::Upper && is_upper(c) && is_lower(n)) {
      emit(start, i);
      start = i;
      mode = Mode::None;
    } else {
      mode = next;
    }
  }
}

}  // namespace

std::string snake_case(std::string_view name) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
  std::vector<std::vector<UChar32>> pieces;
  // If ICU cannot create the word iterator, the result is the empty string.
  if (U_FAILURE(status)) return {};
  words->setText(text);
  for (int32_t from = words->first(), to = words->next(); to != icu::BreakIterator::DONE; from = to, to = words->next()) {
    std::vector<UChar32> word;
    bool keep = false;
    for (int32_t i = from; i < to;) {
      UChar32 c = text.char32At(i);
      // A segment is kept when any of its characters is a letter or digit, so runs of spaces or
      // punctuation between words vanish.
      keep = keep || is_alnum(c);
      word.push_back(c);
      // U16_LENGTH steps over a surrogate pair as one code point.
      i += U16_LENGTH(c);
    }
    if (keep) split_humps(word, pieces);
  }
  std::string out;
  for (const auto& piece : pieces) {
    icu::UnicodeString p;
    for (UChar32 c : piece) p.append(c);
    p.toLower(icu::Locale::getRoot());
    if (!out.empty()) out += '_';
    p.toUTF8String(out);
  }
  return out;
}

}  // namespace lum::asset
