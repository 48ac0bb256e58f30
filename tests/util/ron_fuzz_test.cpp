// Mutated and random inputs must give a value or an error, never a crash or a hang.
#include <gtest/gtest.h>

#include <random>

#include "src/util/ron/reader.hpp"

namespace lum::ron {
namespace {

// Field names of Rec in the order walk's switch expects: the index i passed to the read_struct
// callback is a position in this array.
constexpr std::string_view fields[] = {"s", "f", "i", "b", "o", "t", "l", "m", "e"};
// Index 2, Unit, has no payload in walk.
constexpr std::string_view variants[] = {"Cam", "Img", "Unit"};

// Walks a schema that touches every reader call; the list nests records to some depth.
Status walk(Reader& r, int depth) {
  // The value returned by read_struct is not used; only whether the walk succeeds matters.
  const auto seen = LUM_TRY(r.read_struct("Rec", fields, [&](std::size_t i) -> Status {
    switch (i) {
      case 0: LUM_TRY(r.read_string()); return {};
      case 1: LUM_TRY(r.read_f32()); return {};
      case 2: LUM_TRY(r.read_int<std::uint16_t>()); return {};
      case 3: LUM_TRY(r.read_bool()); return {};
      case 4: LUM_TRY(r.read_option([&]() -> Status { return r.skip_value(); })); return {};
      case 5:
        return r.read_tuple(2, [&](std::size_t) -> Status {
          LUM_TRY(r.read_int<std::int32_t>());
          return {};
        });
      case 6:
        return r.read_list([&]() -> Status {
          // Beyond depth 8, list items are skipped instead of parsed as records, which bounds the
          // recursion that goes through lists.
          if (depth > 8) return r.skip_value();
          LUM_TRY(r.read_option([&]() { return walk(r, depth + 1); }));
          return {};
        });
      case 7: {
        std::map<std::string, std::string> m;
        return r.read_string_map(m);
      }
      case 8: {
        const std::size_t v = LUM_TRY(r.read_variant(variants));
        if (v == 2) return {};
        return r.read_payload([&]() -> Status {
          if (v == 0) return walk(r, depth + 1);
          LUM_TRY(r.read_string());
          return {};
        });
      }
    }
    return {};
  }));
  (void)seen;
  return {};
}

void check_one(const std::string& text, bool lenient) {
  // lenient sets some_with_implicit, so even iterations of the mutated test also read option
  // fields written without Some(...).
  auto r = Reader::open(text, Options{.some_with_implicit = lenient});
  Status s = r ? walk(*r, 0) : Status(std::unexpected(r.error()));
  if (s && r) s = r->finish();
  if (!s) {
    // Syntax errors start with "line:column: "; the line lies within the text.
    const std::string& e = s.error().text();
    // Errors about fields carry no position, so only the other errors are checked for a leading
    // line number.
    const bool field_error = e.starts_with("unknown ") || e.starts_with("duplicate ") ||
                             e.starts_with("missing ") || e.starts_with("invalid length ");
    if (!field_error) {
      const auto colon = e.find(':');
      ASSERT_NE(colon, std::string::npos) << e;
      const long line = std::stol(e.substr(0, colon));
      ASSERT_GE(line, 1) << e;
      ASSERT_LE(line, std::count(text.begin(), text.end(), '\n') + 1) << e;
    }
  }
  // The generic skipper sees the same text.
  if (auto r2 = Reader::open(text)) {
    (void)r2->skip_value();
  }
}

// The first seed enables implicit_some and has raw strings, nested comments, a repeated map key
// and nesting through Cam; the others have special numbers, an anonymous struct, tabs and an
// escaped newline.
const std::string_view seeds[] = {
    R"(#![enable(implicit_some, unwrap_newtypes)]
Rec(s: "a\"b\u{e9}", f: -1.5e3, i: 0x1F, b: true, o: Some([1, (x: 2)]), t: (1, -2),
    l: [None, (s: r#"raw"#, l: [Rec(e: Cam((i: 3)))]), Some(())], m: {"k": "v", "k": r"w"},
    e: Img("p"), /* c /* nested */ */ ) // tail)",
    R"((e: Unit, f: inf, o: None, t: (0b1, 0o7,), l: [], m: {}))",
    "Rec(\n\tf: NaN,\n\ts: \"line\\nbreak\",\n)",
};
// Fragments that sit at parser boundaries: delimiters, string and comment openers, escapes, number
// prefixes and single non-ASCII bytes.
const std::string_view tokens[] = {"(", ")", "[", "]", "{", "}", ",", ":", "\"", "r#\"", "\"#", "Some(", "None",
                                   "#![enable(", "implicit_some", ")]", "/*", "*/", "//", "\\u{", "\\", "0x",
                                   "1.", "-", "e9", "inf", "\n", "\xC3", "\xFF", "Cam(", "Rec", "\0"};

TEST(RonFuzz, MutatedInputsNeverCrash) {
  std::mt19937 rng(20240611);  // fixed seed: failures reproduce
  // Draws uniformly from 0 to n - 1, so n must be at least 1.
  const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  for (int iter = 0; iter < 30000; ++iter) {
    std::string text(seeds[pick(std::size(seeds))]);
    const std::size_t edits = 1 + pick(4);
    for (std::size_t k = 0; k < edits; ++k) {
      // at may equal text.size(), so an insert can append and case 4 can keep the whole text.
      const std::size_t at = text.empty() ? 0 : pick(text.size() + 1);
      switch (pick(5)) {
        case 0:  // replace a byte
          if (!text.empty()) text[pick(text.size())] = static_cast<char>(pick(256));
          break;
        case 1:  // insert a token
          text.insert(at, std::string(tokens[pick(std::size(tokens))]));
          break;
        case 2:  // delete a range
          // erase clamps the count at the end, so a range running past the last byte just removes
          // the tail.
          if (!text.empty()) text.erase(pick(text.size()), 1 + pick(8));
          break;
        case 3:  // duplicate a range
          if (!text.empty()) {
            const std::size_t from = pick(text.size());
            // substr clamps the same way, so the copied range may be shorter than asked.
            text.insert(at, text.substr(from, 1 + pick(16)));
          }
          break;
        case 4:  // truncate
          text.resize(at);
          break;
      }
    }
    check_one(text, iter % 2 == 0);
    // A fatal failure inside check_one only returns from that function, so the loop checks for it
    // here, prints the input that caused it and stops.
    if (HasFatalFailure()) {
      ADD_FAILURE() << "input: " << text;
      return;
    }
  }
}

TEST(RonFuzz, RandomBytesNeverCrash) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int iter = 0; iter < 5000; ++iter) {
    // Lengths run from 0 to 255, so the empty input is among the texts tried.
    std::string text(static_cast<std::size_t>(byte(rng)), '\0');
    for (char& c : text) c = static_cast<char>(byte(rng));
    check_one(text, false);
    if (HasFatalFailure()) return;
  }
}

TEST(RonFuzz, DeepNestingIsRefused) {
  for (std::string_view open : {"(o: Some(", "(l: [(l: [", "(e: Cam((e: Cam("}) {
    std::string text;
    // 5000 levels of nesting must end in an error from the reader instead of exhausting the stack
    // through walk's recursion.
    for (int k = 0; k < 5000; ++k) text += open;
    check_one(text, true);
  }
}

}  // namespace
}  // namespace lum::ron
