#pragma once
// Pieces of the RON writer: the layout our written files share (header line, CR LF
// line ends, one tab per level, no record names, a comma after every entry) and
// the exact text of strings and floats.
#include <string>
#include <string_view>
#include <vector>

namespace lum::ron {

inline constexpr std::string_view line_end = "\r\n";
inline constexpr std::string_view implicit_some_header = "#![enable(implicit_some)]";

// The text between double quotes; tab, CR, LF, double quote, single quote and
// backslash as \t \r \n \" \' \\, other characters that are not printable or that
// only combine with the one before as \u{hex}.
std::string quote_string(std::string_view text);

// The shortest decimal digits that read back as the same 32-bit float, without an
// exponent; whole values get ".0" (2 -> "2.0", 0.5 -> "0.5"); "NaN", "inf", "-inf".
std::string format_f32(float value);

// Builds the text of a file. Containers open on the line of the entry that holds them
// and close on a line of their own; an empty container is "()", "[]" or "{}".
//
//   Writer w;                      // starts with the header line
//   w.begin_struct();
//   w.entry("x"); w.value("-8");   // "\tx: -8,\r\n"
//   w.end();                       // ")" (the top level ends without a line end)
class Writer {
 public:
  Writer();

  // An entry of the current struct or map: indentation, the name or key text, ": ".
  void entry(std::string_view name_or_key);
  // An element of the current list: indentation only.
  void item();
  // A complete value in text form, followed by "," and a line end inside a container.
  void value(std::string_view text);

  void begin_struct() { begin("(", ")"); }
  void begin_list() { begin("[", "]"); }
  void begin_map() { begin("{", "}"); }
  // A variant whose payload is a record: `Custom((` ... `))`.
  void begin_variant_struct(std::string_view variant);
  void end();

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  struct Frame {
    std::string close;
    bool empty = true;
  };
  void begin(std::string_view open, std::string_view close);
  void start_line();
  void after_value();

  std::string out_;
  std::vector<Frame> stack_;
};

}  // namespace lum::ron
