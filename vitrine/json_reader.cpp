// RapidJSON's SAX reader over a stream that counts lines and columns, driving
// the typed sinks of json_records.cpp.
#include "vitrine/json_reader.hpp"

#include <array>
#include <optional>

#include <fmt/format.h>
#include <rapidjson/error/error.h>
#include <rapidjson/reader.h>

#include "vitrine/json_sink.hpp"
#include "vitrine/text_trim.hpp"

namespace lum::vitrine {

namespace {

// Pulls bytes from a JsonSource in blocks and knows where it stands.
class CountingStream {
 public:
  using Ch = char;
  // Holds a reference: the source must outlive the stream.
  explicit CountingStream(JsonSource& source) : source_(source) {}

  // Returns '\0' at the end of input or after a source error, which the parser takes as the end.
  Ch Peek() {
    if (pos_ == len_ && !refill()) return '\0';
    return buf_[pos_];
  }
  Ch Take() {
    if (pos_ == len_ && !refill()) return '\0';
    Ch c = buf_[pos_++];
    ++offset_;
    if (c == '\n') {
      ++line_;
      column_ = 0;
    } else {
      ++column_;
    }
    return c;
  }
  // Counts bytes taken, not bytes read from the source.
  std::size_t Tell() const { return offset_; }
  // Only in-situ parsing writes; it is not used.
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  std::size_t PutEnd(Ch*) { return 0; }

  // Not const because it may pull the next block from the source.
  bool at_end() { return pos_ == len_ && !refill(); }
  std::string where() const { return fmt::format(" at line {} column {}", line_, column_); }
  const std::optional<Error>& source_error() const { return source_error_; }

 private:
  // A read error is stored and treated as the end of input, and so is a read of zero bytes; after
  // either, the source is never read again.
  bool refill() {
    if (ended_) return false;
    auto n = source_.read(buf_);
    if (!n) {
      source_error_ = n.error();
      ended_ = true;
      return false;
    }
    if (*n == 0) {
      ended_ = true;
      return false;
    }
    pos_ = 0;
    len_ = *n;
    return true;
  }

  JsonSource& source_;
  std::array<char, 8192> buf_{};
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool ended_ = false;
  std::optional<Error> source_error_;
  std::size_t offset_ = 0;
  std::size_t line_ = 1;
  std::size_t column_ = 0;
};

class TextSource final : public JsonSource {
 public:
  explicit TextSource(std::string_view text) : text_(text) {}
  // Copies as much as fits and drops it from the view; once the view is empty it returns 0, which
  // the stream takes as the end.
  Result<std::size_t> read(std::span<char> buf) override {
    std::size_t n = std::min(buf.size(), text_.size());
    text_.copy(buf.data(), n);
    text_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view text_;
};

// Feeds SAX events to the sink stack and keeps the nesting depth in check.
class Driver : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Driver> {
 public:
  // The root sink sits at the bottom of the stack for the whole parse.
  explicit Driver(std::unique_ptr<json::Sink> root) { stack_.push_back(std::move(root)); }

  bool Null() { return feed({json::EventKind::Null, {}}); }
  bool Bool(bool b) { return feed({json::EventKind::Bool, {}, b}); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) { return feed({json::EventKind::Number, {s, n}}); }
  bool String(const char* s, rapidjson::SizeType n, bool) { return feed({json::EventKind::String, {s, n}}); }
  bool Key(const char* s, rapidjson::SizeType n, bool) { return feed({json::EventKind::Key, {s, n}}); }
  // The depth check runs before the sink sees the event, so a value nested too deeply never
  // reaches the sinks.
  bool StartObject() { return nest() && feed({json::EventKind::StartObject, {}}); }
  bool EndObject(rapidjson::SizeType) {
    --depth_;
    return feed({json::EventKind::EndObject, {}});
  }
  bool StartArray() { return nest() && feed({json::EventKind::StartArray, {}}); }
  bool EndArray(rapidjson::SizeType) {
    --depth_;
    return feed({json::EventKind::EndArray, {}});
  }

  const std::string& error() const { return error_; }

 private:
  bool nest() {
    // depth_ counts open containers; going past json_depth_limit stops the parse with "recursion
    // limit exceeded".
    if (++depth_ > json_depth_limit) {
      error_ = "recursion limit exceeded";
      return false;
    }
    return true;
  }

  // The top sink gets the event. More means it was consumed; Expect pushes a child for the next
  // event; Push hands this same event to the new child; Fail stores the message; Done ends that
  // sink. With an empty stack, any further value after the root finished fails as "unexpected
  // value".
  bool feed(const json::Event& e) {
    while (!stack_.empty()) {
      json::Step s = stack_.back()->on_event(e);
      switch (s.kind) {
        case json::Step::More:
          return true;
        case json::Step::Expect:
          stack_.push_back(std::move(s.child));
          return true;
        case json::Step::Push:
          stack_.push_back(std::move(s.child));
          continue;  // the child takes this same event
        case json::Step::Fail:
          error_ = std::move(s.error);
          return false;
        case json::Step::Done:
          return finish_child();
      }
    }
    error_ = "unexpected value";
    return false;
  }

  // Pops the finished sink and tells its parent, which either continues (More) or finishes too
  // (Done) and is popped in turn, so completions cascade up the stack.
  bool finish_child() {
    stack_.pop_back();
    while (!stack_.empty()) {
      json::Step s = stack_.back()->on_child_done();
      if (s.kind == json::Step::More) return true;
      if (s.kind == json::Step::Fail) {
        error_ = std::move(s.error);
        return false;
      }
      stack_.pop_back();  // Done
    }
    return true;
  }

  std::vector<std::unique_ptr<json::Sink>> stack_;
  int depth_ = 0;
  std::string error_;
};

std::string syntax_message(rapidjson::ParseErrorCode code, bool at_end) {
  using namespace rapidjson;
  // At the end of input, every error except an unterminated string reads as an unfinished value.
  if (at_end) {
    if (code == kParseErrorStringMissQuotationMark) return "EOF while parsing a string";
    return "EOF while parsing a value";
  }
  switch (code) {
    case kParseErrorDocumentEmpty:
      return "EOF while parsing a value";
    case kParseErrorDocumentRootNotSingular:
      return "trailing characters";
    case kParseErrorValueInvalid:
      return "expected value";
    case kParseErrorObjectMissName:
      return "key must be a string";
    case kParseErrorObjectMissColon:
      return "expected `:`";
    case kParseErrorObjectMissCommaOrCurlyBracket:
      return "expected `,` or `}`";
    case kParseErrorArrayMissCommaOrSquareBracket:
      return "expected `,` or `]`";
    case kParseErrorStringUnicodeEscapeInvalidHex:
    case kParseErrorStringEscapeInvalid:
      return "invalid escape";
    case kParseErrorStringUnicodeSurrogateInvalid:
      return "lone surrogate in hex escape";
    case kParseErrorStringMissQuotationMark:
      return "EOF while parsing a string";
    case kParseErrorStringInvalidEncoding:
      return "invalid unicode code point";
    case kParseErrorNumberTooBig:
      return "number out of range";
    case kParseErrorNumberMissFraction:
    case kParseErrorNumberMissExponent:
      return "invalid number";
    default:
      return "syntax error";
  }
}

// Reads one value into `root` and then insists on the end of the text.
Status read_value(JsonSource& source, std::unique_ptr<json::Sink> root) {
  CountingStream stream(source);
  Driver driver(std::move(root));
  rapidjson::Reader reader;
  constexpr unsigned flags = rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseNumbersAsStringsFlag |
                             rapidjson::kParseValidateEncodingFlag;
  rapidjson::ParseResult r = reader.Parse<flags>(stream, driver);
  // A source error takes precedence over any parse error, since the parser only saw the input end
  // early.
  if (stream.source_error()) return std::unexpected(*stream.source_error());
  if (r.IsError()) {
    std::string msg;
    if (r.Code() == rapidjson::kParseErrorTermination)
      msg = driver.error();
    else if (r.Code() == rapidjson::kParseErrorStringEscapeInvalid && !stream.at_end() &&
             static_cast<unsigned char>(stream.Peek()) < 0x20)
      msg = "control character (\\u0000-\\u001F) found while parsing a string";
    else
      msg = syntax_message(r.Code(), stream.at_end());
    return fail(msg + stream.where());
  }
  // Only spaces, tabs and line breaks may follow the value. Peek comes first because it refills
  // the buffer that at_end then checks.
  for (;;) {
    char c = stream.Peek();
    if (stream.at_end()) break;
    stream.Take();
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    return fail("trailing characters" + stream.where());
  }
  // A source error hit while scanning the tail still fails the read.
  if (stream.source_error()) return std::unexpected(*stream.source_error());
  return {};
}

// The body as shown in "parsing failed: " messages.
std::string excerpt(std::string_view body) {
  // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx) and stops before the 1001st
  // character, so a multibyte character is never cut.
  std::size_t chars = 0;
  std::size_t end = 0;
  while (end < body.size()) {
    if ((static_cast<unsigned char>(body[end]) & 0xC0) != 0x80) {
      if (chars == 1000) break;
      ++chars;
    }
    ++end;
  }
  std::string out(body.substr(0, end));
  if (out.size() == 1000) out += "\n[...]\n";
  return out;
}

}  // namespace

Result<Shader> parse_json_shader(std::string_view body) {
  // A body of "-1", surrounding whitespace allowed, is the service's answer when there is no
  // record to return.
  if (trim_white_space(body) == "-1") return fail("no content. is shader set to private?");
  std::vector<Shader> shaders;
  TextSource source(body);
  auto read = read_value(source, json::shader_list_sink(shaders));
  if (!read) return std::unexpected(std::move(read).error().context("parsing failed: " + excerpt(body)));
  // The answer is a list, and exactly one shader is required; zero or several fail with the
  // excerpt.
  if (shaders.size() != 1) return fail("parsing failed: " + excerpt(body));
  return std::move(shaders.front());
}

Result<Shader> read_json_shader(JsonSource& source) {
  Shader shader;
  // Reads a single record object, not a list, from any source.
  LUM_TRY(read_value(source, json::shader_sink(shader)));
  return shader;
}

Result<Shader> read_json_shader(std::string_view text) {
  TextSource source(text);
  return read_json_shader(source);
}

}  // namespace lum::vitrine
