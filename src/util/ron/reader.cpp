/*
 * Parses RON text by pulling values on demand. Reader::open copies the text and consumes the
 * leading `#![enable(...)]` attributes. The caller then calls read_struct, read_option, read_list
 * and the scalar readers in the order its own types need, passing callbacks that read the nested
 * values. Each reader first skips white space and comments, then advances pos_ only past what it
 * accepts. depth_ counts the open brackets around the cursor: it turns a failure at the end of the
 * text into "Unexpected end of file" and caps nesting for records, options and payloads. finish is
 * called after the top-level value to reject trailing text.
 */
#include "src/util/ron/reader.hpp"

#include <algorithm>

namespace lum::ron {

namespace {

// Deeper nesting than any file of ours needs; guards the stack against hostile input.
constexpr int max_depth = 128;

// Letters and underscore only; a digit cannot start an identifier, which is how peek tells numbers
// from names.
bool is_ident_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_ident_char(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string expected_list(std::span<const std::string_view> names) {
  // Exactly two names are joined with "or"; one name gets no prefix; three or more get "one of"
  // and commas. An empty list would give an empty string, so callers check for that first.
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = names.size() > 2 ? "one of " : "";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

}  // namespace

// With fields x and y, an unknown `z` gives "unknown field `z`, expected `x` or `y`". Only
// read_struct reaches this; the skipping variant passes unknown names over.
Error unknown_field(std::string_view field, std::span<const std::string_view> expected) {
  if (expected.empty()) return Error(fmt::format("unknown field `{}`, there are no fields", field));
  return Error(fmt::format("unknown field `{}`, expected {}", field, expected_list(expected)));
}
Error duplicate_field(std::string_view field) { return Error(fmt::format("duplicate field `{}`", field)); }
Error missing_field(std::string_view field) { return Error(fmt::format("missing field `{}`", field)); }
Error unknown_variant(std::string_view variant, std::span<const std::string_view> expected) {
  if (expected.empty()) return Error(fmt::format("unknown variant `{}`, there are no variants", variant));
  return Error(fmt::format("unknown variant `{}`, expected {}", variant, expected_list(expected)));
}
Error invalid_length(std::size_t got, std::size_t size) {
  return Error(fmt::format("invalid length {}, expected a tuple of size {}", got, size));
}

// Extensions are read here so ext_ is set before any value is read; a bad attribute makes open
// fail, and no Reader is returned.
Result<Reader> Reader::open(std::string_view text, Options options) {
  Reader r(text, options);
  LUM_TRY(r.read_extensions());
  return r;
}

// Recounts line and column from the start of the text on every call, and clamps an offset past the
// end. Example: text "a\nbé" with offset 5 gives 2:3, because the second byte of é is a
// continuation byte and is not counted.
Error Reader::error_at(std::size_t offset, std::string_view message) const {
  std::size_t line = 1, col = 1;
  const std::size_t end = std::min(offset, text_.size());
  for (std::size_t i = 0; i < end; ++i) {
    const auto c = static_cast<unsigned char>(text_[i]);
    if (c == '\n') {
      ++line;
      col = 1;
    } else if ((c & 0xC0) != 0x80) {  // count characters, not UTF-8 continuation bytes
      ++col;
    }
  }
  return Error(fmt::format("{}:{}: {}", line, col, message));
}

// Skips white space first so the position names the next token rather than the gap before it; an
// unclosed block comment there reports its own error instead of the message.
Error Reader::error(std::string_view message) {
  if (auto s = skip_ws(); !s) return std::move(s).error();
  return error_at(pos_, message);
}

Error Reader::expected(std::string_view message) {
  // Inside any open bracket, running out of text is reported as end of file rather than as the
  // specific construct that was missing.
  if (at_end() && depth_ > 0) return error_at(pos_, "Unexpected end of file");
  return error_at(pos_, message);
}

// A line comment stops before its newline, which the next pass of the loop consumes as white
// space.
Status Reader::skip_ws() {
  while (!at_end()) {
    const char c = cur();
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      ++pos_;
    } else if (c == '/' && at(pos_ + 1) == '/') {
      while (!at_end() && cur() != '\n') ++pos_;
    } else if (c == '/' && at(pos_ + 1) == '*') {
      // Block comments nest.
      const std::size_t start = pos_;
      int level = 0;
      do {
        if (at_end()) return std::unexpected(error_at(start, "Unclosed block comment"));
        if (cur() == '/' && at(pos_ + 1) == '*') {
          ++level;
          pos_ += 2;
        } else if (cur() == '*' && at(pos_ + 1) == '/') {
          --level;
          pos_ += 2;
        } else {
          ++pos_;
        }
      } while (level > 0);
    } else {
      break;
    }
  }
  return {};
}

bool Reader::eat(char c) {
  // cur() yields '\0' at the end, so the at_end test stops eat('\0') from matching past the text.
  if (cur() == c && !at_end()) {
    ++pos_;
    return true;
  }
  return false;
}

Result<std::string_view> Reader::peek_identifier() {
  LUM_TRY(skip_ws());
  // An empty view means no identifier is here; callers test empty() instead of getting an error.
  if (!is_ident_start(cur())) return std::string_view();
  std::size_t end = pos_ + 1;
  while (end < text_.size() && is_ident_char(text_[end])) ++end;
  const std::string_view id = std::string_view(text_).substr(pos_, end - pos_);
  // r"..." and r#"..."# are raw strings, not identifiers.
  if (id == "r" && (at(end) == '"' || at(end) == '#')) return std::string_view();
  return id;
}

Result<std::string_view> Reader::identifier_token() {
  // Consumes exactly what peek_identifier saw; with no identifier it consumes nothing and returns
  // empty.
  const std::string_view id = LUM_TRY(peek_identifier());
  pos_ += id.size();
  return id;
}

// Classifies by the first character or word and consumes only the white space and comments before
// it.
Result<Token> Reader::peek() {
  LUM_TRY(skip_ws());
  if (at_end()) return Token::End;
  const char c = cur();
  if (c == '"' || (c == 'r' && (at(pos_ + 1) == '"' || at(pos_ + 1) == '#'))) return Token::String;
  // A sign always means Number, even with no digits after it. A dot counts only before a digit, so
  // `.5` is a number and a bare `.` is Other.
  if ((c >= '0' && c <= '9') || c == '+' || c == '-' || (c == '.' && at(pos_ + 1) >= '0' && at(pos_ + 1) <= '9'))
    return Token::Number;
  if (is_ident_start(c)) {
    const std::string_view id = LUM_TRY(peek_identifier());
    // The words inf and NaN are numbers; `infinity` stays an identifier because peek_identifier
    // reads the whole word.
    return (id == "inf" || id == "NaN") ? Token::Number : Token::Identifier;
  }
  if (c == '(') return Token::OpenParen;
  if (c == '[') return Token::OpenBracket;
  if (c == '{') return Token::OpenBrace;
  return Token::Other;
}

// Repeats until the text after white space does not start with `#!`, so any number of attribute
// lines may come first. `#![enable(implicit_some, unwrap_newtypes)]` sets both flags. A comma
// before `)` is accepted, and an unknown name fails at that name.
Status Reader::read_extensions() {
  for (;;) {
    LUM_TRY(skip_ws());
    if (!std::string_view(text_).substr(pos_).starts_with("#!")) return {};
    pos_ += 2;
    LUM_TRY(skip_ws());
    if (!eat('[')) return std::unexpected(expected("Expected attribute"));
    // Counted as an open bracket so a text cut off inside the attribute reports end of file.
    ++depth_;
    const std::string_view attr = LUM_TRY(identifier_token());
    // The error points back at the start of the attribute word.
    if (attr != "enable") return std::unexpected(error_at(pos_ - attr.size(), "Expected attribute"));
    LUM_TRY(skip_ws());
    if (!eat('(')) return std::unexpected(expected("Expected attribute"));
    for (;;) {
      LUM_TRY(skip_ws());
      if (eat(')')) break;
      const std::size_t at_name = pos_;
      const std::string_view name = LUM_TRY(identifier_token());
      if (name.empty()) return std::unexpected(expected("Expected identifier"));
      if (name == "implicit_some") {
        ext_.implicit_some = true;
      } else if (name == "unwrap_newtypes") {
        ext_.unwrap_newtypes = true;
      } else {
        return std::unexpected(error_at(at_name, "No such RON extension"));
      }
      LUM_TRY(skip_ws());
      if (eat(',')) continue;
      if (eat(')')) break;
      return std::unexpected(expected("Expected end of attribute"));
    }
    LUM_TRY(skip_ws());
    if (!eat(']')) return std::unexpected(expected("Expected end of attribute"));
    --depth_;
  }
}

Result<Reader::Seen> Reader::read_struct(std::string_view name, std::span<const std::string_view> fields,
                                         const FieldFn& read_field) {
  return read_struct_impl(name, fields, read_field, false);
}

Result<Reader::Seen> Reader::read_struct_skipping_unknown(std::string_view name,
                                                          std::span<const std::string_view> fields,
                                                          const FieldFn& read_field) {
  return read_struct_impl(name, fields, read_field, true);
}

// Returns which fields appeared. The caller must still report missing required fields itself, for
// instance with missing_field.
Result<Reader::Seen> Reader::read_struct_impl(std::string_view name, std::span<const std::string_view> fields,
                                              const FieldFn& read_field, bool skip_unknown) {
  // The struct name is optional: with no identifier at the cursor, reading goes straight to the
  // parenthesis.
  const std::string_view id = LUM_TRY(peek_identifier());
  if (!id.empty()) {
    if (id != name) {
      // Looks past the wrong name only to pick the message, then restores pos_ so the error points
      // at the name. With name `Point`, `Line(x: 1)` gives "Expected struct name `Point`, found
      // `Line`", while a bare `true` gives "Expected struct".
      const std::size_t at_id = pos_;
      pos_ += id.size();
      LUM_TRY(skip_ws());
      const bool named_record = cur() == '(';
      pos_ = at_id;
      if (!named_record) return std::unexpected(expected("Expected struct"));
      return std::unexpected(error_at(at_id, fmt::format("Expected struct name `{}`, found `{}`", name, id)));
    }
    pos_ += id.size();
    LUM_TRY(skip_ws());
  }
  if (!eat('(')) return std::unexpected(expected("Expected struct"));
  // Tested after the parenthesis is consumed, so the error points at that parenthesis.
  if (depth_ >= max_depth) return std::unexpected(error_at(pos_ - 1, "Exceeded recursion limit"));
  ++depth_;
  Seen seen(fields.size(), false);
  for (;;) {
    LUM_TRY(skip_ws());
    if (eat(')')) break;
    const std::string_view field = LUM_TRY(identifier_token());
    if (field.empty()) return std::unexpected(expected("Expected identifier"));
    // The position found in fields is the index passed to read_field and set in Seen.
    const auto it = std::find(fields.begin(), fields.end(), field);
    if (it == fields.end()) {
      if (!skip_unknown) return std::unexpected(unknown_field(field, fields));
      LUM_TRY(skip_ws());
      if (!eat(':')) return std::unexpected(expected("Expected colon"));
      LUM_TRY(skip_value());
    } else {
      const auto index = static_cast<std::size_t>(it - fields.begin());
      // A second occurrence fails even when its value is equal; read_field has already run for the
      // first one.
      if (seen[index]) return std::unexpected(duplicate_field(field));
      seen[index] = true;
      LUM_TRY(skip_ws());
      if (!eat(':')) return std::unexpected(expected("Expected colon"));
      // read_field must consume exactly this field's value; the loop then requires a comma or the
      // closing parenthesis.
      LUM_TRY(read_field(index));
    }
    LUM_TRY(skip_ws());
    // A comma right before `)` is allowed, because the loop tests for `)` again before reading a
    // name.
    if (eat(',')) continue;
    if (eat(')')) break;
    return std::unexpected(expected("Expected end of struct"));
  }
  --depth_;
  return seen;
}

Result<bool> Reader::read_option(const std::function<Status()>& read_value) {
  // `None` is matched as a whole identifier, so `Nonex` is not taken as None.
  const std::string_view id = LUM_TRY(peek_identifier());
  if (id == "None") {
    pos_ += id.size();
    return false;
  }
  // Without implicit_some, only `Some(...)` is a present value. With it, the value is read bare,
  // and `Some(` is treated as the wrapper only when some_with_implicit is set; otherwise text
  // starting with Some is passed to read_value as it stands.
  bool explicit_some = !ext_.implicit_some;
  if (ext_.implicit_some && options_.some_with_implicit && id == "Some") {
    const std::size_t save = pos_;
    pos_ += id.size();
    LUM_TRY(skip_ws());
    // Only a parenthesis after Some makes it the wrapper; a lone `Some` falls through to
    // read_value.
    explicit_some = cur() == '(';
    pos_ = save;
  }
  if (!explicit_some) {
    LUM_TRY(read_value());
    return true;
  }
  // Reached with explicit_some true: either implicit_some is off, or `Some(` was found and
  // accepted.
  if (id != "Some") return std::unexpected(expected("Expected option"));
  pos_ += id.size();
  LUM_TRY(skip_ws());
  if (!eat('(')) return std::unexpected(expected("Expected option"));
  if (depth_ >= max_depth) return std::unexpected(error_at(pos_ - 1, "Exceeded recursion limit"));
  ++depth_;
  LUM_TRY(read_value());
  LUM_TRY(skip_ws());
  if (!eat(')')) return std::unexpected(expected("Expected end of option"));
  --depth_;
  return true;
}

Status Reader::read_tuple(std::size_t size, const std::function<Status(std::size_t)>& read_element) {
  LUM_TRY(skip_ws());
  if (!eat('(')) return std::unexpected(expected("Expected tuple"));
  ++depth_;
  std::size_t count = 0;
  for (;;) {
    LUM_TRY(skip_ws());
    if (eat(')')) break;
    // Checked before each element, so a surplus element is reported where it starts. With size 2,
    // `(1, 2, 3)` fails at the 3 with "Expected end of tuple", while `(1)` leaves the loop and
    // fails with invalid length 1.
    if (count == size) return std::unexpected(expected("Expected end of tuple"));
    LUM_TRY(read_element(count));
    ++count;
    LUM_TRY(skip_ws());
    if (eat(',')) continue;
    if (eat(')')) break;
    return std::unexpected(expected("Expected end of tuple"));
  }
  // invalid_length carries no position, unlike the syntax errors.
  if (count < size) return std::unexpected(invalid_length(count, size));
  --depth_;
  return {};
}

Status Reader::read_list(const std::function<Status()>& read_element) {
  LUM_TRY(skip_ws());
  if (!eat('[')) return std::unexpected(expected("Expected list"));
  ++depth_;
  for (;;) {
    LUM_TRY(skip_ws());
    if (eat(']')) break;
    LUM_TRY(read_element());
    LUM_TRY(skip_ws());
    if (eat(',')) continue;
    if (eat(']')) break;
    return std::unexpected(expected("Expected end of list"));
  }
  --depth_;
  return {};
}

// Keys can be any value read_key accepts. Repeated keys are left to the callbacks to handle.
Status Reader::read_map(const std::function<Status()>& read_key, const std::function<Status()>& read_value) {
  LUM_TRY(skip_ws());
  if (!eat('{')) return std::unexpected(expected("Expected map"));
  ++depth_;
  for (;;) {
    LUM_TRY(skip_ws());
    if (eat('}')) break;
    LUM_TRY(read_key());
    LUM_TRY(skip_ws());
    if (!eat(':')) return std::unexpected(expected("Expected colon"));
    LUM_TRY(read_value());
    LUM_TRY(skip_ws());
    if (eat(',')) continue;
    if (eat('}')) break;
    return std::unexpected(expected("Expected end of map"));
  }
  --depth_;
  return {};
}

Status Reader::read_string_map(std::map<std::string, std::string>& out) {
  // key is shared by both callbacks: read_map calls read_key and then read_value for the same
  // entry, so the value callback stores under the key just read.
  std::string key;
  return read_map(
      [&]() -> Status {
        key = LUM_TRY(read_string());
        return {};
      },
      [&]() -> Status {
        // insert_or_assign makes a repeated key keep its last value.
        out.insert_or_assign(std::move(key), LUM_TRY(read_string()));
        return {};
      });
}

Result<std::size_t> Reader::read_variant(std::span<const std::string_view> variants) {
  // Matching is exact and case-sensitive; the identifier is consumed before the lookup.
  const std::string_view id = LUM_TRY(identifier_token());
  if (id.empty()) return std::unexpected(expected("Expected identifier"));
  const auto it = std::find(variants.begin(), variants.end(), id);
  if (it == variants.end()) return std::unexpected(unknown_variant(id, variants));
  return static_cast<std::size_t>(it - variants.begin());
}

// Exactly one read_value call happens between the parentheses; anything it leaves before `)` is an
// error.
Status Reader::read_payload(const std::function<Status()>& read_value) {
  LUM_TRY(skip_ws());
  if (!eat('(')) return std::unexpected(expected("Expected variant payload"));
  if (depth_ >= max_depth) return std::unexpected(error_at(pos_ - 1, "Exceeded recursion limit"));
  ++depth_;
  LUM_TRY(read_value());
  LUM_TRY(skip_ws());
  if (!eat(')')) return std::unexpected(expected("Expected end of variant payload"));
  --depth_;
  return {};
}

// The recursion count starts at 0 whatever depth_ is, so the limit applies to the skipped value's
// own nesting.
Status Reader::skip_value() { return skip_value_at(0); }

Status Reader::skip_value_at(int depth) {
  // Each nested element adds one to depth, so at most max_depth levels are skipped before this
  // error.
  if (depth >= max_depth) return std::unexpected(error("Exceeded recursion limit"));
  const Token t = LUM_TRY(peek());
  switch (t) {
    case Token::String:
      LUM_TRY(read_string());
      return {};
    case Token::Number:
      // read_f64 also accepts integer tokens, so every number form is consumed; an integer too
      // long for 64 bits becomes infinity instead of failing.
      LUM_TRY(read_f64());
      return {};
    case Token::Identifier: {
      LUM_TRY(identifier_token());
      LUM_TRY(skip_ws());
      // An identifier followed by `(`, such as `Point(x: 1)` or `Some(2)`, falls through with the
      // cursor on the parenthesis.
      if (cur() != '(') return {};  // unit value, bool or enum member
      [[fallthrough]];
    }
    case Token::OpenParen:
    case Token::OpenBracket:
    case Token::OpenBrace: {
      // In every path cur() is the bracket here: peek saw it directly, or the identifier case
      // stopped on `(`.
      const char open = cur();
      const char close = open == '(' ? ')' : open == '[' ? ']' : '}';
      ++pos_;
      // depth_ is raised so that running out of text inside the skipped value reports end of file.
      ++depth_;
      for (;;) {
        LUM_TRY(skip_ws());
        if (eat(close)) break;
        // A record field is an identifier and a colon; otherwise an element or a map key.
        if (open == '(') {
          const std::size_t save = pos_;
          const std::string_view id = LUM_TRY(identifier_token());
          LUM_TRY(skip_ws());
          // Restores the cursor when there is no `name:` prefix, so tuple elements and payloads
          // are skipped as plain values.
          if (id.empty() || !eat(':')) pos_ = save;
        }
        LUM_TRY(skip_value_at(depth + 1));
        // Inside braces the value just skipped was a key, so a colon and a second value must
        // follow.
        if (open == '{') {
          LUM_TRY(skip_ws());
          if (!eat(':')) return std::unexpected(expected("Expected colon"));
          LUM_TRY(skip_value_at(depth + 1));
        }
        LUM_TRY(skip_ws());
        if (eat(',')) continue;
        if (eat(close)) break;
        return std::unexpected(expected(open == '(' ? "Expected end of struct"
                                        : open == '[' ? "Expected end of list"
                                                      : "Expected end of map"));
      }
      --depth_;
      return {};
    }
    case Token::End:
    case Token::Other:
      break;
  }
  return std::unexpected(expected("Expected value"));
}

// Called after the top-level value; trailing comments and white space pass.
Status Reader::finish() {
  LUM_TRY(skip_ws());
  if (!at_end()) return std::unexpected(error_at(pos_, "Non-whitespace trailing characters"));
  return {};
}

}  // namespace lum::ron
