// Strings, numbers and booleans of the RON reader.
#include <charconv>
#include <cmath>
#include <optional>

#include "src/util/ron/reader.hpp"
#include "src/util/text_decode.hpp"

namespace lum::ron {

namespace {

bool is_ident_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Returns 99 for anything that is not a hex digit, so any comparison with a base or with 15
// rejects it.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// One number token as written: sign, base, digits without underscores.
struct NumberToken {
  // Stays false unless the text is one complete number; scan_number never builds an error itself.
  bool ok = false;
  bool negative = false;
  bool is_float = false;  // has a fraction or an exponent
  bool infinite = false;
  bool nan = false;
  int base = 10;
  std::string digits;    // integer digits, or the whole decimal text for floats
  int magnitude = 0;     // rough decimal exponent of a float, to tell overflow from underflow
  std::size_t end = 0;
};

// Scans without consuming: the caller moves pos_ to end only once the value is accepted. A leading
// sign is taken first and applies to every form below.
NumberToken scan_number(std::string_view t, std::size_t i) {
  NumberToken n;
  const auto c = [&](std::size_t k) { return k < t.size() ? t[k] : '\0'; };
  if (c(i) == '+' || c(i) == '-') n.negative = c(i++) == '-';
  const auto word = [&](std::string_view w) {
    return t.substr(i).starts_with(w) && !is_ident_char(c(i + w.size()));
  };
  // `inf` or `NaN` must not be followed by an identifier character, so `info` is not a number;
  // `-inf` keeps the sign taken above.
  if (word("inf") || word("NaN")) {
    n.infinite = t[i] == 'i';
    n.nan = !n.infinite;
    n.is_float = true;
    n.end = i + 3;
    n.ok = true;
    return n;
  }
  // Only lowercase x, o and b mark a base. Underscores are dropped, and any other identifier
  // character at or above the base fails the token, for example `0b102` at the 2.
  if (c(i) == '0' && (c(i + 1) == 'x' || c(i + 1) == 'o' || c(i + 1) == 'b')) {
    n.base = c(i + 1) == 'x' ? 16 : c(i + 1) == 'o' ? 8 : 2;
    i += 2;
    while (is_ident_char(c(i))) {
      if (c(i) != '_') {
        if (digit_value(c(i)) >= n.base) return n;
        n.digits += c(i);
      }
      ++i;
    }
    // A prefix with no digits, such as `0x`, is not a number.
    n.ok = !n.digits.empty();
    n.end = i;
    return n;
  }
  // Decimal: digits, optional fraction ("1." counts), optional exponent.
  const auto digits = [&](std::string& out) {
    // An underscore may separate digits but cannot begin them, so `_1` is not a number.
    if (c(i) < '0' || c(i) > '9') return;  // no leading underscore
    while ((c(i) >= '0' && c(i) <= '9') || c(i) == '_') {
      if (c(i) != '_') out += c(i);
      ++i;
    }
  };
  std::string whole, frac, exp;
  digits(whole);
  // A dot counts when digits come before it or a digit follows it: `1.` and `.5` are floats, and a
  // lone `.` is not.
  if (c(i) == '.' && (!whole.empty() || (c(i + 1) >= '0' && c(i + 1) <= '9'))) {
    n.is_float = true;
    ++i;
    digits(frac);
  }
  // A sign alone, or a sign before a non-digit, ends here with ok false.
  if (whole.empty() && frac.empty()) return n;
  bool exp_negative = false;
  if (c(i) == 'e' || c(i) == 'E') {
    std::size_t k = i + 1;
    if (c(k) == '+' || c(k) == '-') exp_negative = c(k++) == '-';
    // `1e` or `1e+` without a digit fails the whole token instead of stopping before the e.
    if (c(k) < '0' || c(k) > '9') return n;
    i = k;
    digits(exp);
    n.is_float = true;
  }
  // A number joined to identifier characters, such as `12abc`, is refused whole.
  if (is_ident_char(c(i))) return n;
  n.end = i;
  n.ok = true;
  if (!n.is_float) {
    n.digits = whole;
    return n;
  }
  // The float text is rebuilt without sign or underscores for from_chars; `-1_000.5e-3` becomes
  // `1000.5e-3`.
  n.digits = whole.empty() ? "0" : whole;
  if (!frac.empty()) n.digits += "." + frac;
  if (!exp.empty()) n.digits += "e" + std::string(exp_negative ? "-" : "") + exp;
  // Decimal position of the leading significant digit, for out-of-range results.
  const std::size_t lead = whole.find_first_not_of('0');
  // Example: `123.4e2` has its leading digit 3 places before the point, so the magnitude is 3 + 2
  // = 5; `0.004` has no nonzero whole digit and its first nonzero fractional digit at index 2,
  // giving -2.
  int mag = lead != std::string::npos ? static_cast<int>(whole.size() - lead)
                                      : -static_cast<int>(frac.find_first_not_of('0'));
  // More than six exponent digits are not passed to stoi; a shift of a million lies beyond any
  // float range and keeps only the sign of the exponent.
  if (exp.size() > 6) {
    mag += exp_negative ? -1000000 : 1000000;
  } else if (!exp.empty()) {
    mag += (exp_negative ? -1 : 1) * std::stoi(exp);
  }
  n.magnitude = mag;
  return n;
}

// The value of the integer digits, or nothing when it exceeds 64 bits.
std::optional<__int128> integer_value(const NumberToken& n) {
  __int128 v = 0;
  for (char d : n.digits) {
    v = v * n.base + digit_value(d);
    // Stops as soon as the value passes the 64-bit unsigned maximum. Before each step the value is
    // at most that maximum, so times 16 plus 15 still fits in 128 bits.
    if (v > static_cast<__int128>(UINT64_MAX)) return std::nullopt;
  }
  // The range check for the target type happens in read_integer: `-129` gives -129, which is below
  // -128 for an 8-bit signed type and fails there.
  return n.negative ? -v : v;
}

template <class F>
Result<F> float_value(const NumberToken& n) {
  if (n.nan) return std::numeric_limits<F>::quiet_NaN();
  if (n.infinite) return n.negative ? -std::numeric_limits<F>::infinity() : std::numeric_limits<F>::infinity();
  if (!n.is_float) {
    const auto v = integer_value(n);
    // An integer written without a point but too long for 64 bits becomes a signed infinity, not
    // an error.
    if (!v) return n.negative ? -std::numeric_limits<F>::infinity() : std::numeric_limits<F>::infinity();
    return static_cast<F>(*v);
  }
  F v{};
  const char* first = n.digits.data();
  const auto r = std::from_chars(first, first + n.digits.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars reports out of range for both overflow and underflow, and magnitude tells them
    // apart: `1e400` (magnitude 401) gives infinity, and `1e-400` (magnitude -399) gives zero.
    v = n.magnitude > 0 ? std::numeric_limits<F>::infinity() : F(0);
  } else if (r.ec != std::errc()) {
    // The message has no position; read_f32 and read_f64 attach the token's position.
    return fail("Expected float");
  }
  return n.negative ? -v : v;
}

}  // namespace

Result<__int128> Reader::read_integer(__int128 min, __int128 max) {
  LUM_TRY(skip_ws());
  const NumberToken n = scan_number(text_, pos_);
  // Floats are refused even when their value is whole, so `1.0` gives "Expected integer". On any
  // failure pos_ stays at the token start, where the error points.
  if (!n.ok || n.is_float) return std::unexpected(expected("Expected integer"));
  const auto v = integer_value(n);
  if (!v || *v < min || *v > max) return std::unexpected(error_at(pos_, "Integer out of range"));
  pos_ = n.end;
  return *v;
}

Result<float> Reader::read_f32() {
  LUM_TRY(skip_ws());
  const NumberToken n = scan_number(text_, pos_);
  if (!n.ok) return std::unexpected(expected("Expected float"));
  // Integer tokens are accepted and converted, so `3` reads as 3.0.
  const auto v = float_value<float>(n);
  if (!v) return std::unexpected(error_at(pos_, v.error().text()));
  pos_ = n.end;
  return *v;
}

Result<double> Reader::read_f64() {
  LUM_TRY(skip_ws());
  const NumberToken n = scan_number(text_, pos_);
  if (!n.ok) return std::unexpected(expected("Expected float"));
  const auto v = float_value<double>(n);
  if (!v) return std::unexpected(error_at(pos_, v.error().text()));
  pos_ = n.end;
  return *v;
}

Result<bool> Reader::read_bool() {
  const std::string_view id = LUM_TRY(peek_identifier());
  // Compared as a whole identifier, so `trueish` is refused.
  if (id != "true" && id != "false") return std::unexpected(expected("Expected boolean"));
  pos_ += id.size();
  return id == "true";
}

Result<std::string> Reader::read_string() {
  LUM_TRY(skip_ws());
  if (cur() == '"') return read_quoted();
  if (cur() == 'r' && (at(pos_ + 1) == '"' || at(pos_ + 1) == '#')) return read_raw();
  return std::unexpected(expected("Expected string"));
}

// Bytes other than backslash and quote are copied unchanged, including raw newlines and multibyte
// UTF-8.
Result<std::string> Reader::read_quoted() {
  ++pos_;  // opening quote
  std::string out;
  for (;;) {
    if (at_end()) return std::unexpected(error_at(pos_, "Unexpected end of file"));
    const char c = text_[pos_];
    if (c == '"') {
      ++pos_;
      return out;
    }
    if (c != '\\') {
      out += c;
      ++pos_;
      continue;
    }
    // Errors for a bad escape point at its backslash.
    const std::size_t esc = pos_;
    const auto bad = [&]() { return std::unexpected(error_at(esc, "Invalid escape sequence")); };
    const auto hex = [&](std::size_t from, std::size_t count) -> std::optional<char32_t> {
      char32_t v = 0;
      for (std::size_t k = from; k < from + count; ++k) {
        const int d = digit_value(at(k));
        if (d > 15) return std::nullopt;
        v = v * 16 + static_cast<char32_t>(d);
      }
      return v;
    };
    const char e = at(pos_ + 1);
    pos_ += 2;
    switch (e) {
      case '"': out += '"'; break;
      case '\'': out += '\''; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case '0': out += '\0'; break;
      case 'x': {
        const auto v = hex(pos_, 2);
        // \x is limited to 0x7F, so it never produces a lone byte of a multibyte sequence.
        if (!v || *v > 0x7F) return bad();
        out += static_cast<char>(*v);
        pos_ += 2;
        break;
      }
      case 'u': {
        char32_t cp;
        if (cur() == '{') {
          std::size_t k = pos_ + 1;
          while (k < text_.size() && digit_value(text_[k]) <= 15 && k - pos_ <= 6) ++k;
          if (k == pos_ + 1 || at(k) != '}') return bad();
          // hex cannot fail here, because every character in the range was already checked as a
          // hex digit.
          cp = *hex(pos_ + 1, k - pos_ - 1);
          pos_ = k + 1;
        } else {
          const auto v = hex(pos_, 4);
          if (!v) return bad();
          cp = *v;
          pos_ += 4;
          // A surrogate pair written as two \u escapes.
          if (cp >= 0xD800 && cp <= 0xDBFF && at(pos_) == '\\' && at(pos_ + 1) == 'u') {
            const auto lo = hex(pos_ + 2, 4);
            if (lo && *lo >= 0xDC00 && *lo <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (*lo - 0xDC00);
              pos_ += 6;
            }
          }
        }
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return bad();
        append_utf8(out, cp);
        break;
      }
      default:
        // A backslash as the last character of the text is reported as end of file rather than as
        // a bad escape.
        if (esc + 1 >= text_.size()) return std::unexpected(error_at(text_.size(), "Unexpected end of file"));
        return bad();
    }
  }
}

// Raw strings have no escapes. With n hashes after the r, the content ends at the first quote
// followed by n hashes, so r#"a"b"# reads a"b.
Result<std::string> Reader::read_raw() {
  const std::size_t start = pos_;
  ++pos_;  // r
  std::size_t hashes = 0;
  while (cur() == '#' && !at_end()) {
    ++hashes;
    ++pos_;
  }
  if (!eat('"')) return std::unexpected(error_at(start, "Expected string"));
  const std::string closing = "\"" + std::string(hashes, '#');
  const std::size_t end = text_.find(closing, pos_);
  if (end == std::string_view::npos) return std::unexpected(error_at(text_.size(), "Unexpected end of file"));
  std::string out = text_.substr(pos_, end - pos_);
  pos_ = end + closing.size();
  return out;
}

}  // namespace lum::ron
