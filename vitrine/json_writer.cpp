/*
 * Turns a Shader into JSON text, walking the record top-down and writing every key in a fixed
 * order through JsonOut. JsonOut keeps one "has items" flag per open container, which decides
 * where commas go and, in pretty mode, where line feeds and two-space indents go. Strings pass
 * through append_json_string and parameter values through format_json_float. Sampler and shader
 * flag booleans are written as the strings "true" and "false", and integer fields are written
 * bare. The three entry points differ only in pretty or compact layout and in whether the record
 * is wrapped in a one-element array.
 */
#include "vitrine/json_writer.hpp"

#include <charconv>
#include <cmath>
#include <vector>

#include <fmt/format.h>

namespace lum::vitrine {

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20)
          out += fmt::format("\\u{:04x}", c);
        else
          out += ch;
    }
  }
  out += '"';
}

std::string format_json_float(float value) {
  if (!std::isfinite(value)) return "null";
  std::string sign = std::signbit(value) ? "-" : "";
  value = std::fabs(value);
  // signbit keeps the sign of negative zero, so -0.0f gives "-0.0"; NaN and infinities have
  // already become null.
  if (value == 0.0f) return sign + "0.0";
  // Shortest round-trip digits in scientific form: "d.ddde±x".
  char buf[64];
  // Without a precision, scientific to_chars gives the shortest digits that read back as the same
  // float, for example "1.2345e+02" for 123.45f.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  auto epos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, epos))
    if (c != '.') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exp10 = 0;
  std::string_view es = sci.substr(epos + 1);
  // from_chars for integers does not accept a leading '+', so it is stripped; a '-' is accepted as
  // is.
  if (!es.empty() && es.front() == '+') es.remove_prefix(1);
  std::from_chars(es.data(), es.data() + es.size(), exp10);
  int n = static_cast<int>(digits.size());
  int e = exp10 + 1;  // value = 0.d × 10^e
  int k = e - n;      // value = d × 10^k
  std::string out;
  // Worked cases: 1.0f gives digits "1" and e 1, hence "1.0". 1e12 pads to "1000000000000.0", but
  // 1e13 has e 14 and gives "1e13". 123.45f splits "12345" at e 3 into "123.45". 0.001f has e -2
  // and gives "0.001". 1e-7 has e -6 and gives "1e-7", and 1.5e-7 gives "1.5e-7".
  if (k >= 0 && e <= 13) {
    out = digits + std::string(static_cast<std::size_t>(k), '0') + ".0";
  } else if (e > 0 && e <= 13) {
    out = digits.substr(0, static_cast<std::size_t>(e)) + "." + digits.substr(static_cast<std::size_t>(e));
  } else if (e > -6 && e <= 0) {
    out = "0." + std::string(static_cast<std::size_t>(-e), '0') + digits;
  } else if (n == 1) {
    out = fmt::format("{}e{}", digits, e - 1);
  } else {
    out = fmt::format("{}.{}e{}", digits.substr(0, 1), digits.substr(1), e - 1);
  }
  return sign + out;
}

namespace {

// Lays out tokens: pretty (two spaces, line feeds) or compact.
class JsonOut {
 public:
  JsonOut(std::string& out, bool pretty) : out_(out), pretty_(pretty) {}

  // The stack holds one flag per open container, and its depth sets the pretty indentation.
  void begin(char bracket) {
    out_ += bracket;
    has_items_.push_back(false);
  }
  // The flag is popped before newline, so the closing bracket is indented at the parent's depth;
  // an empty container closes on the same line as "{}" or "[]".
  void end(char bracket) {
    bool had = has_items_.back();
    has_items_.pop_back();
    if (had) newline();
    out_ += bracket;
  }
  // Starts a member or an element of the current container.
  void item() {
    // The first member gets no comma, and every later one gets one before its line break.
    if (has_items_.back()) out_ += ',';
    has_items_.back() = true;
    newline();
  }
  void key(std::string_view k) {
    item();
    append_json_string(out_, k);
    out_ += pretty_ ? ": " : ":";
  }
  void string(std::string_view s) { append_json_string(out_, s); }
  void raw(std::string_view s) { out_ += s; }

 private:
  // Compact mode writes no white space at all, so the output stays on one line.
  void newline() {
    if (!pretty_) return;
    out_ += '\n';
    out_.append(2 * has_items_.size(), ' ');
  }
  std::string& out_;
  bool pretty_;
  std::vector<bool> has_items_;
};

std::string_view bool_text(bool b) { return b ? "true" : "false"; }

void write_sampler(JsonOut& j, const Sampler& s) {
  j.begin('{');
  j.key("filter"), j.string(name_of(s.filter));
  j.key("wrap"), j.string(name_of(s.wrap));
  j.key("vflip"), j.string(bool_text(s.vflip));
  j.key("srgb"), j.string(bool_text(s.srgb));
  j.key("internal"), j.string(s.internal);
  j.end('}');
}

void write_pass(JsonOut& j, const RenderPass& p) {
  j.begin('{');
  j.key("type"), j.string(name_of(p.type));
  j.key("name"), j.string(p.name);
  j.key("description"), j.string(p.description);
  j.key("inputs");
  j.begin('[');
  for (const Input& in : p.inputs) {
    j.item();
    j.begin('{');
    j.key("id"), j.string(in.id);
    j.key("filepath"), j.string(in.filepath);
    j.key("type"), j.string(name_of(in.type));
    j.key("channel"), j.raw(fmt::format("{}", in.channel));
    j.key("sampler"), write_sampler(j, in.sampler);
    j.end('}');
  }
  j.end(']');
  j.key("outputs");
  j.begin('[');
  for (const Output& o : p.outputs) {
    j.item();
    j.begin('{');
    j.key("id"), j.string(o.id);
    j.key("channel"), j.raw(fmt::format("{}", o.channel));
    j.end('}');
  }
  j.end(']');
  j.key("code"), j.string(p.code);
  j.key("params");
  j.begin('{');
  // params is always written, as "{}" when empty, although the reader treats it as optional.
  for (const auto& [name, value] : p.params) j.key(name), j.raw(format_json_float(value));
  j.end('}');
  j.end('}');
}

void write_shader(JsonOut& j, const Shader& s) {
  j.begin('{');
  j.key("ver"), j.string(s.ver);
  j.key("info");
  j.begin('{');
  const Info& i = s.info;
  j.key("id"), j.string(i.id);
  j.key("date"), j.string(i.date);
  j.key("viewed"), j.raw(fmt::format("{}", i.viewed));
  j.key("name"), j.string(i.name);
  j.key("username"), j.string(i.username);
  j.key("description"), j.string(i.description);
  j.key("likes"), j.raw(fmt::format("{}", i.likes));
  j.key("published"), j.raw(fmt::format("{}", i.published));
  j.key("flags"), j.raw(fmt::format("{}", i.flags));
  j.key("tags");
  j.begin('[');
  // Array elements need item() before each value, since only key() calls it for object members.
  for (const auto& t : i.tags) j.item(), j.string(t);
  j.end(']');
  j.end('}');
  j.key("flags");
  j.begin('{');
  // Shader flags are written as "true"/"false" strings, which is the form FlagsSink reads back.
  for (const auto& [flag, on] : s.flags) j.key(name_of(flag)), j.string(bool_text(on));
  j.end('}');
  j.key("renderpass");
  j.begin('[');
  for (const auto& p : s.renderpass) j.item(), write_pass(j, p);
  j.end(']');
  j.end('}');
}

}  // namespace

std::string shader_to_json_pretty(const Shader& shader) {
  std::string out;
  JsonOut j(out, true);
  write_shader(j, shader);
  return out;
}

// The text is appended to out, which is not cleared first.
void shader_to_json(const Shader& shader, std::string& out) {
  JsonOut j(out, false);
  write_shader(j, shader);
}

// Output has the shape "[", a line break, the indented record, a line break, then "]", which is
// what the list reader accepts.
std::string shader_list_to_json_pretty(const Shader& shader) {
  std::string out;
  JsonOut j(out, true);
  j.begin('[');
  j.item();
  write_shader(j, shader);
  j.end(']');
  return out;
}

}  // namespace lum::vitrine
