/*
 * Renders project.ron as text. Three encoders turn values into RON literals: escaped quoted
 * strings, raw strings with enough hashes, and plain-decimal floats. project_template substitutes
 * them into a fixed list of lines, which also carries commented examples of inputs and chains, and
 * joins them with newlines, leaving none at the end.
 */
#include "src/cli/genproj_text.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "src/util/debug_text.hpp"

namespace lum::cli {
namespace {

// Decodes one UTF-8 scalar at s[i]; invalid bytes come back as themselves (len 1).
char32_t decode(std::string_view s, std::size_t i, std::size_t& len) {
  auto c = static_cast<unsigned char>(s[i]);
  // n is the number of continuation bytes the lead byte announces: 0 for ASCII; 1, 2 or 3 for 110,
  // 1110 and 11110 leads; and -1 for a stray continuation or any other byte.
  int n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
  // A sequence that would run past the last byte is returned as its lead byte alone.
  if (n <= 0 || i + static_cast<std::size_t>(n) >= s.size()) {
    len = 1;
    return c;
  }
  // 0x3F >> n keeps the lead's payload bits, 5, 4 or 3 of them. For "é" (C3 A9), n is 1, cp starts
  // at 3 and becomes (3 << 6) | 0x29 = 0xE9.
  char32_t cp = c & (0x3F >> n);
  for (int k = 1; k <= n; ++k) {
    auto d = static_cast<unsigned char>(s[i + k]);
    // On a bad continuation only the lead byte is consumed; the next byte is decoded on its own.
    if ((d & 0xC0) != 0x80) {
      len = 1;
      return c;
    }
    cp = (cp << 6) | (d & 0x3F);
  }
  len = static_cast<std::size_t>(n) + 1;
  return cp;
}

}  // namespace

std::string ron_quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 1;
    char32_t cp = decode(text, i, len);
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (is_printable(cp))
          out.append(text.substr(i, len));
        else
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
    }
    i += len;
  }
  return out + "\"";
}

std::string ron_raw(std::string_view text) {
  // The string ends at a quote followed by as many # as it opened with.
  std::size_t hashes = 0;
  // For each quote, counts the run of # after it; one more than the longest run is enough. For
  // a"#b the run is 1, giving r##"a"#b"##, while text with no quote gets r"..." with no hashes.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '"') continue;
    std::size_t run = 0;
    while (i + 1 + run < text.size() && text[i + 1 + run] == '#') ++run;
    hashes = std::max(hashes, run + 1);
  }
  std::string marks(hashes, '#');
  return "r" + marks + "\"" + std::string(text) + "\"" + marks;
}

std::string ron_number(float value) {
  if (!std::isfinite(value)) return fmt::format("{}", value);
  // The shortest digits come in scientific form; they are then laid out plainly.
  char buf[64];
  // to_chars gives the shortest digits that read back as the same float, in the form d.ddde±xx.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  std::string sign;
  if (sci.starts_with('-')) {
    sign = "-";
    sci.remove_prefix(1);
  }
  auto e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  // stoi takes the sign of "+01" or "-03" as well.
  int exp = std::stoi(std::string(sci.substr(e + 1)));
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // Zero of either sign ends here, with -0 giving "-0".
  if (digits == "0") return sign + "0";
  int point = exp + 1;  // digits before the decimal point
  std::string out;
  // Traced: 0.001 is "1e-03", point -2, giving 0.001; 60 is "6e+01", digits "6", point 2, giving
  // 60; 1.5 is "1.5e+00", digits "15", point 1, giving 1.5.
  if (point <= 0) {
    out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  return sign + out;
}

std::string project_template(const ProjectTemplateValues& v) {
  // Absent inputs print as None and present ones as raw strings, so backslashes in paths are kept
  // as written.
  auto opt_raw = [](const std::optional<std::string>& p) { return p ? ron_raw(*p) : std::string("None"); };
  // Encoded once and used twice, as the shaders key and as the main layer's fx, so the layer names
  // the shader.
  const std::string name = ron_quoted(v.name);
  const std::string lines[] = {
      "#![enable(implicit_some, unwrap_newtypes)]",
      "(",
      "\tres: " + ron_quoted(v.res) + ",",
      "\tshift_midi_beats: " + ron_number(v.shift_midi_beats) + ",",
      "\tfps: " + std::to_string(v.fps) + ",",
      "\tfov: " + ron_number(v.fov) + ",",
      "\taudio_input: " + opt_raw(v.audio_input) + ",",
      "\tmidi_input: " + opt_raw(v.midi_input) + ",",
      "\tshaders: {",
      "\t\t" + name + ": " + ron_quoted(v.input) + ",",
      "\t},",
      "\t// shader_scale: 1.,",
      "\t// eye_dir: (0.0, 0.0, -1.0),",
      "\t// eye_up: (0.0, 1.0, 0.0),",
      "\tinputs: [",
      "\t\t// ( id: \"my_cam\", src: Cam(( name: \"Camera Name\", size: (1920, 1080), fps: 30 )) ),",
      "\t\t// ( id: \"my_vid\", src: Vid(( path: r\"folder\\vid.mp4\" )) ),",
      "\t\t// ( id: \"my_img\", src: Img(r\"folder\\img.jpg\") ),",
      "\t\t// ( id: \"my_cubemap\", src: Cubemap(r\"path\\prefix\\to\\cubemap\\face\\images\") ),",
      "\t],",
      "\tchains: [",
      "\t\t(",
      "\t\t\tid: \"main\",",
      "\t\t\tinputs: [",
      "\t\t\t\t// ( id: \"my_cam_post_fx\" ),",
      "\t\t\t],",
      "\t\t\tlayers: [",
      "\t\t\t\t(",
      "\t\t\t\t\tfx: " + name + ",",
      "\t\t\t\t\t/*",
      "\t\t\t\t\tcfg: {",
      "\t\t\t\t\t\t\"my_shader_param\": \"0.5\",",
      "\t\t\t\t\t},",
      "\t\t\t\t\t*/",
      "\t\t\t\t),",
      "\t\t\t],",
      "\t\t),",
      "\t\t/*",
      "\t\t(",
      "\t\t\tid: \"my_cam_post_fx\",",
      "\t\t\tinputs: [",
      "\t\t\t\t( id: \"my_cam\" ),",
      "\t\t\t\t// ( id: \"my_vid\" ),",
      "\t\t\t\t// ( id: \"my_img\" ),",
      "\t\t\t\t// ( id: \"my_cubemap\" ),",
      "\t\t\t],",
      "\t\t\tlayers: [",
      "\t\t\t\t(",
      "\t\t\t\t\tfx: \"my_special_effect\",",
      "\t\t\t\t\tcfg: {",
      "\t\t\t\t\t\t\"param_foo\": \"0.75\",",
      "\t\t\t\t\t},",
      "\t\t\t\t),",
      "\t\t\t\t(",
      "\t\t\t\t\tfx: \"other_shader\",",
      "\t\t\t\t\tcfg: {",
      "\t\t\t\t\t\t\"param_bar\": \"powi(1 - Ch0Cc0, 4)\",",
      "\t\t\t\t\t\t\"param_baz\": \"Ch0Vel64\",",
      "\t\t\t\t\t},",
      "\t\t\t\t),",
      "\t\t\t],",
      "\t\t\tscale: 1.,",
      "\t\t),",
      "\t\t*/",
      "\t],",
      "\toutput: ( id: \"main\", cubemap: " + std::string(v.cubemap ? "true" : "false") + " ),",
      ")",
  };
  std::string out;
  for (const auto& l : lines) {
    if (!out.empty()) out += '\n';
    out += l;
  }
  return out;
}

}  // namespace lum::cli
