#pragma once
// A pull reader for the RON text format: the caller walks its own record types and
// asks for each value in turn, so every error knows which construct was expected.
//
// Errors of the syntax read "<line>:<column>: <message>" (both from 1, the column in
// characters). Errors about the caller's fields and variants carry no position:
// "unknown field `x`, expected ...", "duplicate field `x`", "missing field `x`",
// "unknown variant `x`, expected ...", "invalid length N, expected a tuple of size M".
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/util/error.hpp"

namespace lum::ron {

struct Extensions {
  bool implicit_some = false;
  bool unwrap_newtypes = false;
};

struct Options {
  // With implicit_some enabled, a present optional value is written bare. By default
  // the explicit `Some(...)` form is then refused; set this to take both forms.
  bool some_with_implicit = false;
};

// What the next token looks like, without consuming it.
enum class Token { End, Identifier, String, Number, OpenParen, OpenBracket, OpenBrace, Other };

class Reader {
 public:
  // Reads the `#![enable(...)]` lines at the start of the text (the reader keeps a copy).
  static Result<Reader> open(std::string_view text, Options options = {});

  const Extensions& extensions() const { return ext_; }

  // ---- records
  // Which fields a record gave, by index into its field list.
  using Seen = std::vector<bool>;
  using FieldFn = std::function<Status(std::size_t index)>;
  // `Name(field: value, ...)`, the name optional; read_field reads the value of
  // fields[index]. Unknown and repeated names are refused.
  Result<Seen> read_struct(std::string_view name, std::span<const std::string_view> fields,
                           const FieldFn& read_field);
  // As read_struct, but fields not in the list are skipped with their values.
  Result<Seen> read_struct_skipping_unknown(std::string_view name,
                                            std::span<const std::string_view> fields,
                                            const FieldFn& read_field);

  // ---- containers
  // `None`, or a present value read by read_value (see Options for its forms).
  // Returns whether the value was present.
  Result<bool> read_option(const std::function<Status()>& read_value);
  // `(a, b, ...)` with exactly `size` elements.
  Status read_tuple(std::size_t size, const std::function<Status(std::size_t)>& read_element);
  // `[a, b, ...]`.
  Status read_list(const std::function<Status()>& read_element);
  // `{k: v, ...}`: read_key then read_value for each entry.
  Status read_map(const std::function<Status()>& read_key, const std::function<Status()>& read_value);
  // A map of strings; a repeated key keeps its last value.
  Status read_string_map(std::map<std::string, std::string>& out);

  // ---- enums
  // A variant identifier from the list; returns its index.
  Result<std::size_t> read_variant(std::span<const std::string_view> variants);
  // The parenthesised payload after a variant identifier.
  Status read_payload(const std::function<Status()>& read_value);

  // ---- scalars
  Result<std::string> read_string();
  Result<bool> read_bool();
  Result<float> read_f32();
  Result<double> read_f64();
  template <class T>
  Result<T> read_int() {
    static_assert(std::numeric_limits<T>::is_integer && sizeof(T) <= 8);
    auto v = read_integer(static_cast<__int128>(std::numeric_limits<T>::min()),
                          static_cast<__int128>(std::numeric_limits<T>::max()));
    if (!v) return std::unexpected(std::move(v).error());
    return static_cast<T>(*v);
  }

  // Skips one value of any form.
  Status skip_value();
  // Only white space and comments may follow the top-level value.
  Status finish();

  // ---- for callers with their own rules
  Result<Token> peek();
  // The identifier at the cursor, or empty; consumes nothing.
  Result<std::string_view> peek_identifier();
  // An error positioned at the next token.
  Error error(std::string_view message);

 private:
  Reader(std::string_view text, Options options) : text_(text), options_(options) {}

  Status read_extensions();
  Result<Seen> read_struct_impl(std::string_view name, std::span<const std::string_view> fields,
                                const FieldFn& read_field, bool skip_unknown);
  Result<__int128> read_integer(__int128 min, __int128 max);
  Result<std::string> read_quoted();
  Result<std::string> read_raw();
  Result<std::string_view> identifier_token();
  Status skip_ws();
  Status skip_value_at(int depth);
  // "Unexpected end of file" inside an open bracket, else the message.
  Error expected(std::string_view message);
  Error error_at(std::size_t offset, std::string_view message) const;
  bool eat(char c);
  bool at_end() const { return pos_ >= text_.size(); }
  char cur() const { return at_end() ? '\0' : text_[pos_]; }
  char at(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }

  std::string text_;
  Options options_;
  Extensions ext_;
  std::size_t pos_ = 0;
  int depth_ = 0;  // open brackets around the cursor
};

// Field-error texts, for callers that check required fields after read_struct.
Error unknown_field(std::string_view field, std::span<const std::string_view> expected);
Error duplicate_field(std::string_view field);
Error missing_field(std::string_view field);
Error unknown_variant(std::string_view variant, std::span<const std::string_view> expected);
Error invalid_length(std::size_t got, std::size_t size);

}  // namespace lum::ron
