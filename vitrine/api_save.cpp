/*
 * Saves a shader record by POSTing its JSON form with the session cookie and reading back a small
 * JSON answer. save_shader recomputes the record's flags, post_shader serializes and sends it, and
 * read_save_result parses the answer through the SAX handler SaveResultReader, which checks shape,
 * field types and the i32 range. A nonzero result code becomes an error with the text from
 * result_message. A zero result with an unchanged id means the shader was saved in place; a
 * different id is handed back to the caller.
 */
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <charconv>

#include "src/util/log.hpp"
#include "vitrine/api.hpp"
#include "vitrine/json_reader.hpp"
#include "vitrine/json_sink.hpp"
#include "vitrine/json_writer.hpp"
#include "vitrine/shader_flags.hpp"

namespace lum::vitrine {
namespace {

constexpr std::string_view log_target = "lumatrope::vitrine::api";

// The parsed answer: save_shader treats a result of 0 as success.
struct SaveShaderResult {
  std::string id;
  std::int32_t result = 0;
};

// SAX reading of {"id": <string>, "result": <i32>} (or its two-element array form);
// other keys are skipped, a repeated key is refused.
class SaveResultReader : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, SaveResultReader> {
 public:
  // Filled field by field as values arrive; error holds the message of the first refusal, which
  // read_save_result reports when the parse ends with kParseErrorTermination.
  SaveShaderResult out;
  std::string error;

  bool Null() { return value({json::EventKind::Null, {}}); }
  bool Bool(bool b) { return value({json::EventKind::Bool, {}, b}); }
  // Numbers arrive as raw text because the parse uses kParseNumbersAsStringsFlag.
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
    return value({json::EventKind::Number, std::string_view(s, n)});
  }
  bool String(const char* s, rapidjson::SizeType n, bool) {
    return value({json::EventKind::String, std::string_view(s, n)});
  }
  // Only keys of the top-level object matter: field_ becomes 0 for "id", 1 for "result" and -1 for
  // anything else. A second "id" or "result" fails, while repeated unknown keys pass.
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    if (depth_ != 1) return true;
    std::string_view k(s, n);
    field_ = k == "id" ? 0 : k == "result" ? 1 : -1;
    if (field_ >= 0 && seen_[field_]) return failed(fmt::format("duplicate field `{}`", k));
    return true;
  }
  bool StartObject() { return open({json::EventKind::StartObject, {}}, false); }
  bool StartArray() { return open({json::EventKind::StartArray, {}}, true); }
  bool EndObject(rapidjson::SizeType) { return close(); }
  bool EndArray(rapidjson::SizeType) { return close(); }

 private:
  bool failed(std::string e) {
    error = std::move(e);
    return false;
  }
  // The first container decides between object and array form. At depth 1 a nested container is
  // skipped under an unknown key but fails as a wrong type under "id", "result" or any array slot.
  bool open(const json::Event& e, bool array) {
    if (depth_ == 0) {
      array_form_ = array;
      ++depth_;
      return true;
    }
    if (depth_ == 1 && current_field() >= 0) return failed(json::invalid_type(e, expected()));
    // Skipped values nest too; the parser recurses once per level.
    if (depth_ >= json_depth_limit) return failed("recursion limit exceeded");
    ++depth_;
    return true;
  }
  // The final close checks completeness: array form needs two elements, object form needs both
  // keys.
  bool close() {
    if (--depth_ > 0) {
      if (depth_ == 1) advance();
      return true;
    }
    if (array_form_) {
      // For ["x"] index_ is 1, giving "invalid length 1, ...". A third element never gets here,
      // because value rejects it as trailing characters.
      if (index_ < 2) return failed(fmt::format("invalid length {}, expected struct SaveShaderResult with 2 elements", index_));
      return true;
    }
    if (!seen_[0]) return failed("missing field `id`");
    if (!seen_[1]) return failed("missing field `result`");
    return true;
  }
  // Object form uses the current key's field. Array form maps position 0 to id, 1 to result and
  // every later position to 2.
  int current_field() const {
    if (!array_form_) return field_;
    return index_ < 2 ? index_ : 2;
  }
  std::string_view expected() const { return current_field() == 0 ? "a string" : "i32"; }
  void advance() {
    if (array_form_) ++index_;
  }
  // A bare scalar at the top fails as the wrong type for the whole struct. Values nested deeper
  // than depth 1 are skipped.
  bool value(const json::Event& e) {
    if (depth_ == 0) return failed(json::invalid_type(e, "struct SaveShaderResult"));
    if (depth_ > 1) return true;
    int f = current_field();
    if (f == 2) return failed("trailing characters");
    if (f == 0) {
      if (e.kind != json::EventKind::String) return failed(json::invalid_type(e, "a string"));
      out.id = std::string(e.text);
    } else if (f == 1) {
      if (e.kind != json::EventKind::Number) return failed(json::invalid_type(e, "i32"));
      // The text is read as int64 and then range-checked. "3000000000" parses but fails the i32
      // check; "1.5" or "1e3" leave p short of the end, and a value beyond int64 sets ec, so both
      // of these fail as the wrong type.
      std::int64_t v = 0;
      auto [p, ec] = std::from_chars(e.text.data(), e.text.data() + e.text.size(), v);
      if (ec == std::errc() && p == e.text.data() + e.text.size()) {
        if (v < INT32_MIN || v > INT32_MAX) return failed(fmt::format("invalid value: integer `{}`, expected i32", v));
        out.result = static_cast<std::int32_t>(v);
      } else {
        return failed(json::invalid_type(e, "i32"));
      }
    }
    // Unknown keys (-1) are not recorded, so only "id" and "result" count toward duplicates and
    // completeness.
    if (f >= 0) seen_[f] = true;
    advance();
    return true;
  }

  int depth_ = 0;
  bool array_form_ = false;
  int field_ = -1;
  int index_ = 0;
  bool seen_[2] = {false, false};
};

std::string position(std::string_view text, std::size_t offset) {
  std::size_t line = 1, column = 0;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return fmt::format(" at line {} column {}", line, column);
}

Result<SaveShaderResult> read_save_result(const std::string& text) {
  SaveResultReader handler;
  rapidjson::Reader reader;
  rapidjson::StringStream stream(text.c_str());
  constexpr unsigned flags = rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseNumbersAsStringsFlag |
                             rapidjson::kParseValidateEncodingFlag;
  // kParseStopWhenDoneFlag stops after the first value, so the loop below is what rejects anything
  // after it.
  auto r = reader.Parse<flags>(stream, handler);
  if (r.IsError()) {
    // Termination means a handler returned false, so the handler's own message is used; an empty
    // answer reads as EOF.
    std::string msg = r.Code() == rapidjson::kParseErrorTermination ? handler.error
                      : r.Code() == rapidjson::kParseErrorDocumentEmpty
                          ? std::string("EOF while parsing a value")
                          : std::string(rapidjson::GetParseError_En(r.Code()));
    return fail(msg + position(text, r.Offset()));
  }
  // Only spaces, tabs and line breaks may follow the value; i + 1 makes the column count the
  // offending byte itself.
  for (std::size_t i = stream.Tell(); i < text.size(); ++i) {
    char c = text[i];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return fail("trailing characters" + position(text, i + 1));
  }
  return handler.out;
}

// Maps the known negative codes to the service's messages; any other code gets the generic text
// with its number. A code of 0 never reaches here.
std::string result_message(std::int32_t code) {
  switch (code) {
    case -2: return "Shader name is already used by another shader. Please use a different name.";
    case -3: return "The shader could not be saved, either the name is empty or you might not be logged in anymore.";
    case -4: return "Shader name is too long.";
    case -5: return "You must give a description to your shader.";
    case -11: return "You must assign at least one tag to your shader.";
    case -13: return "The shader coubld not be saved, it is using private assets.";
    case -15:
      return "Account verification required. The shader could not be published. Your account is not verified, "
             "please go to your Shadertoy profile for instructions.";
    case -16:
      return "The shader could not be published. You have reached the maximum daily shaders allowed with your "
             "current status. If you want to keep improving your status, participate more actively in the "
             "Shadertoy community. Please go to your Shadertoy profile for more details.";
    default: return fmt::format("The shader could not be saved, please try again. Error code: {}", code);
  }
}

// The record goes in as JSON in the single form field "u".
Result<SaveShaderResult> post_shader(const ServiceOrigins& at, const Shader& shader, std::string_view session) {
  auto client = LUM_TRY(http_client());
  std::string json;
  shader_to_json(shader, json);
  auto headers = service_headers(at);
  headers.push_back({"Cookie", session_cookie(session)});
  // Carries the session: never follows a redirect to another origin.
  platform::HttpRequest req{"POST", at.service + "/shadertoy", std::move(headers),
                            platform::form_urlencode({{"u", std::move(json)}}), platform::RedirectPolicy::SameOrigin};
  auto res = LUM_TRY(client.send(req));
  res = LUM_TRY(check_status(std::move(res), shader.info.id));
  auto text = LUM_TRY(utf8_body(std::move(res.body)));
  // On a parse failure the context quotes the full answer text.
  return LUM_TRY_CTX(read_save_result(text), fmt::format("SaveShaderResult: `{}`", text));
}

}  // namespace

Result<std::optional<std::string>> save_shader(const ServiceOrigins& at, Shader& shader, std::string_view session) {
  // Flags are set before sending and stay on the record, even when the save fails.
  shader.flags = compute_flags(shader);
  auto answer = LUM_TRY_CTX(post_shader(at, shader, session), fmt::format("save_shader({})", shader.info.id));
  // A nonzero result fails even when the answer also carries an id.
  if (answer.result != 0) return fail(result_message(answer.result));
  LUM_DEBUG("saved shader {} as {}", shader.info.id, answer.id);
  // For record id abc and answer id abc the result is an empty optional; any other answer id is
  // returned.
  if (answer.id == shader.info.id) return std::optional<std::string>();
  return std::optional<std::string>(std::move(answer.id));
}

Result<std::optional<std::string>> save_shader(Shader& shader, std::string_view session) {
  // Flags are set even when the configuration lookup fails; the forwarded call computes them
  // again.
  shader.flags = compute_flags(shader);
  const auto& at = configured_origins();
  if (!at) return std::unexpected(at.error().context(fmt::format("save_shader({})", shader.info.id)));
  return save_shader(*at, shader, session);
}

}  // namespace lum::vitrine
