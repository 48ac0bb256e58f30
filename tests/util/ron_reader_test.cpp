/*
 * Checks a RON text reader by feeding it literal text and comparing each value, or each error with
 * its line:column position, against expected strings. read_as opens a Reader, reads one scalar of
 * a chosen kind, then calls finish so trailing text is rejected, and turns the outcome into one
 * string so a single table can hold every scalar case. read_doc reads a nested record through
 * read_struct, read_option, read_tuple, read_list, read_string_map, read_variant and read_payload,
 * each of which hands a callback the index or position it has reached. The calls run in a fixed
 * order: open, then the reads through callbacks, then finish. Later tests vary the in-text
 * extensions and the Options flag some_with_implicit.
 */
#include "src/util/ron/reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace lum::ron {
namespace {

// What one case reads: a scalar of a kind, rendered as text so a table can hold it.
enum class Kind { Str, F32, F64, U8, U16, U32, I32, I64, U64, Bool };

// Errors from open, from the read or from finish all come back prefixed with "error: ", and a good
// read comes back as text. For example, kind U16 with "0x1F" gives "31", and "256" as U8 gives
// "error: 1:1: Integer out of range".
std::string read_as(Kind kind, std::string_view text, Options opts = {}) {
  auto r = Reader::open(text, opts);
  // open can fail before any value is read, so this path catches faults in the header, such as a
  // bad attribute line.
  if (!r) return "error: " + r.error().text();
  const auto show = [&](auto res) -> std::string {
    if (!res) return "error: " + res.error().text();
    // finish runs only after a successful read, so in `  "x"  junk` the string parses first and
    // the trailing text is then reported at 1:8.
    if (auto f = r->finish(); !f) return "error: " + f.error().text();
    // The branches are chosen at compile time from the value type of the result: a string is
    // returned as is and a bool as its word.
    if constexpr (std::is_same_v<std::decay_t<decltype(*res)>, std::string>) {
      return *res;
    } else if constexpr (std::is_same_v<std::decay_t<decltype(*res)>, bool>) {
      return *res ? "true" : "false";
    } else if constexpr (std::is_floating_point_v<std::decay_t<decltype(*res)>>) {
      // fmt prints a float in the shortest form that reads back to the same float, so 0.1f shows
      // as "0.1" rather than its widened double digits, with inf as "inf" and NaN as "nan".
      return fmt::format("{}", *res);
    } else {
      return fmt::format("{}", *res);
    }
  };
  // read_int takes its target type, so the range check depends on the width: "256" fails for
  // uint8_t but is in range for uint16_t.
  switch (kind) {
    case Kind::Str: return show(r->read_string());
    case Kind::F32: return show(r->read_f32());
    case Kind::F64: return show(r->read_f64());
    case Kind::U8: return show(r->read_int<std::uint8_t>());
    case Kind::U16: return show(r->read_int<std::uint16_t>());
    case Kind::U32: return show(r->read_int<std::uint32_t>());
    case Kind::I32: return show(r->read_int<std::int32_t>());
    case Kind::I64: return show(r->read_int<std::int64_t>());
    case Kind::U64: return show(r->read_int<std::uint64_t>());
    case Kind::Bool: return show(r->read_bool());
  }
  // Reached only if kind holds a value outside the listed enumerators.
  return "?";
}

// One table row: want holds either the rendered value or the full "error: line:col: message" text.
struct ScalarCase {
  Kind kind;
  std::string_view text;
  // want is a string_view sized explicitly where needed, so the escape row can expect an embedded
  // NUL (16 bytes in all).
  std::string_view want;
};

TEST(RonReader, Scalars) {
  const ScalarCase cases[] = {
      // strings: escapes, raw forms, unicode
      {Kind::Str, R"("plain")", "plain"},
      {Kind::Str, R"("a\"b\\c\nd\te\rf\'g\/h\0")", std::string_view("a\"b\\c\nd\te\rf'g/h\0", 16)},
      {Kind::Str, R"("\u{e9}\u00e9\x41")", "\xC3\xA9\xC3\xA9" "A"},
      {Kind::Str, R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {Kind::Str, R"(r"C:\videos\clip.mp4")", R"(C:\videos\clip.mp4)"},
      {Kind::Str, R"(r#"say "hi""#)", R"(say "hi")"},
      {Kind::Str, R"(r##"a"#b"##)", R"(a"#b)"},
      {Kind::Str, "\"two\nlines\"", "two\nlines"},
      {Kind::Str, R"("bad \q escape")", "error: 1:6: Invalid escape sequence"},
      {Kind::Str, R"("\u{110000}")", "error: 1:2: Invalid escape sequence"},
      {Kind::Str, R"("\ud800")", "error: 1:2: Invalid escape sequence"},
      {Kind::Str, R"("\x80")", "error: 1:2: Invalid escape sequence"},
      {Kind::Str, "\"open", "error: 1:6: Unexpected end of file"},
      {Kind::Str, "r#\"open\"", "error: 1:9: Unexpected end of file"},
      {Kind::Str, "hd", "error: 1:1: Expected string"},
      {Kind::Str, "Some(\"x\")", "error: 1:1: Expected string"},
      {Kind::Str, "  \"x\"  junk", "error: 1:8: Non-whitespace trailing characters"},
      // integers: bases, underscores, signs, ranges
      {Kind::U16, "30", "30"},
      {Kind::U16, "0x1F", "31"},
      {Kind::U16, "0o17", "15"},
      {Kind::U16, "0b1010", "10"},
      {Kind::U16, "1_000", "1000"},
      {Kind::U16, "+7", "7"},
      {Kind::U16, "65535", "65535"},
      {Kind::U16, "70000", "error: 1:1: Integer out of range"},
      {Kind::U16, "-1", "error: 1:1: Integer out of range"},
      {Kind::U16, "-0", "0"},
      {Kind::U8, "256", "error: 1:1: Integer out of range"},
      {Kind::U8, "255", "255"},
      {Kind::I32, "-8", "-8"},
      {Kind::I32, "-2147483648", "-2147483648"},
      {Kind::I32, "2147483648", "error: 1:1: Integer out of range"},
      {Kind::U32, "4294967295", "4294967295"},
      {Kind::U64, "18446744073709551615", "18446744073709551615"},
      {Kind::U64, "18446744073709551616", "error: 1:1: Integer out of range"},
      {Kind::I64, "-0x8000000000000000", "-9223372036854775808"},
      {Kind::U16, "30.0", "error: 1:1: Expected integer"},
      {Kind::U16, "1e3", "error: 1:1: Expected integer"},
      {Kind::U16, "12ab", "error: 1:1: Expected integer"},
      {Kind::U16, "0x", "error: 1:1: Expected integer"},
      {Kind::U16, "0b102", "error: 1:1: Expected integer"},
      {Kind::U16, "_1", "error: 1:1: Expected integer"},
      {Kind::U16, "\"30\"", "error: 1:1: Expected integer"},
      // floats: integers, "1.", exponents, inf and NaN
      {Kind::F32, "1.5", "1.5"},
      {Kind::F32, "1.", "1"},
      {Kind::F32, ".25", "0.25"},
      {Kind::F32, "3", "3"},
      {Kind::F32, "-3", "-3"},
      {Kind::F32, "0x10", "16"},
      {Kind::F32, "1e3", "1000"},
      {Kind::F32, "2.5E-1", "0.25"},
      {Kind::F32, "1_000.5", "1000.5"},
      {Kind::F32, "inf", "inf"},
      {Kind::F32, "-inf", "-inf"},
      {Kind::F32, "NaN", "nan"},
      {Kind::F32, "1e999", "inf"},
      {Kind::F32, "-1e999", "-inf"},
      {Kind::F32, "1e-999", "0"},
      {Kind::F64, "0.1", "0.1"},
      {Kind::F32, "infinity", "error: 1:1: Expected float"},
      {Kind::F32, "1e", "error: 1:1: Expected float"},
      {Kind::F32, ".", "error: 1:1: Expected float"},
      {Kind::F32, "true", "error: 1:1: Expected float"},
      {Kind::F32, "", "error: 1:1: Expected float"},
      // booleans
      {Kind::Bool, "true", "true"},
      {Kind::Bool, "false", "false"},
      {Kind::Bool, "True", "error: 1:1: Expected boolean"},
      {Kind::Bool, "truely", "error: 1:1: Expected boolean"},
      {Kind::Bool, "1", "error: 1:1: Expected boolean"},
      // comments and positions (columns count characters, not bytes)
      {Kind::U16, "// c\n/* a /* nested */ b */ 5 // end", "5"},
      {Kind::U16, "/* open", "error: 1:1: Unclosed block comment"},
      {Kind::U16, "\n\n  \"é\"", "error: 3:3: Expected integer"},
      {Kind::Str, "\"é\" x", "error: 1:5: Non-whitespace trailing characters"},
  };
  // Each row runs with default Options, and the input is printed when a row fails.
  for (const auto& c : cases) {
    EXPECT_EQ(read_as(c.kind, c.text), c.want) << "input: " << c.text;
  }
}

TEST(RonReader, FloatsKeepEveryDigitOfF32) {
  // 16777217 is not a float: it rounds to 16777216 directly, not via double.
  EXPECT_EQ(read_as(Kind::F32, "16777217"), "16777216");
  // Through fmt's shortest form, 0.1 read as f32 prints back as "0.1".
  EXPECT_EQ(read_as(Kind::F32, "0.1"), "0.1");
  // No finish is called here, because only the value is compared.
  auto r = Reader::open("0.1");
  // Exact equality with 0.1f, with no tolerance, shows that the parse lands on the nearest float.
  EXPECT_EQ(*r->read_f32(), 0.1f);
}

// A small record family that uses every construct, read with its own rules.
struct Item {
  // Required: read_item fails with "missing field `id`" when it is absent.
  std::string id;
  bool flag = false;
};
struct Doc {
  // Stays nullopt both when the field is absent and when it is None.
  std::optional<std::string> name;
  // Keeps 1 when the field is absent; has_scale records whether it appeared.
  float scale = 1.f;
  // Read as a fixed tuple of three, so any other count fails.
  std::array<float, 3> dir{};
  // Entries can be None, and they are kept as nullopt in list order.
  std::vector<std::optional<Item>> items;
  // A later duplicate key overwrites an earlier one, so {"k": "1", "k": "3"} leaves "3".
  std::map<std::string, std::string> tags;
  std::string src;  // variant name + payload, rendered
  // Set from read_struct's seen flags after the struct has been read.
  bool has_scale = false;
};

// A field's index in the read_struct callback is its position here: 0 is id and 1 is flag.
constexpr std::string_view item_fields[] = {"id", "flag"};
// Error messages list the expected fields in this order.
constexpr std::string_view doc_fields[] = {"name", "scale", "dir", "items", "tags", "src"};
// read_variant returns a position in this array: 0 Cam, 1 Img, 2 Off.
constexpr std::string_view src_variants[] = {"Cam", "Img", "Off"};

// read_struct calls the callback with the index of each field it meets and returns which indexes
// were seen. The struct name may be omitted, so both "(id: ...)" and "Item(id: ...)" are accepted.
Status read_item(Reader& r, Item& item) {
  const auto seen = LUM_TRY(r.read_struct("Item", item_fields, [&](std::size_t i) -> Status {
    if (i == 0) item.id = LUM_TRY(r.read_string());
    if (i == 1) item.flag = LUM_TRY(r.read_bool());
    return {};
  }));
  // A false seen[0] means id never appeared, and that is reported as an error after the whole
  // struct has been read.
  if (!seen[0]) return std::unexpected(missing_field("id"));
  return {};
}

Result<Doc> read_doc(std::string_view text, Options opts = {}) {
  // LUM_TRY returns the error from the enclosing function on failure and otherwise unwraps the
  // value.
  Reader r = LUM_TRY(Reader::open(text, opts));
  Doc d;
  const auto seen = LUM_TRY(r.read_struct("Doc", doc_fields, [&](std::size_t i) -> Status {
    switch (i) {
      case 0: {
        std::string s;
        // read_option returns whether a value was present. The inner callback runs only for
        // Some(...), or for a bare value when implicit_some allows it.
        const bool present = LUM_TRY(r.read_option([&]() -> Status {
          s = LUM_TRY(r.read_string());
          return {};
        }));
        // name is assigned only when present, so None leaves it nullopt.
        if (present) d.name = s;
        return {};
      }
      case 1: d.scale = LUM_TRY(r.read_f32()); return {};
      case 2:
        // The callback gets k from 0 to 2. Fewer elements give "invalid length", and a fourth
        // gives "Expected end of tuple".
        return r.read_tuple(3, [&](std::size_t k) -> Status {
          d.dir[k] = LUM_TRY(r.read_f32());
          return {};
        });
      case 3:
        // The callback runs once per element, and a trailing comma before ] is accepted.
        return r.read_list([&]() -> Status {
          // A fresh Item for each element, so a None entry cannot carry over the previous
          // element's fields.
          Item item;
          const bool present = LUM_TRY(r.read_option([&]() { return read_item(r, item); }));
          d.items.push_back(present ? std::optional(item) : std::nullopt);
          return {};
        });
      // The map values must be strings: {"a": 1} fails with "Expected string".
      case 4: return r.read_string_map(d.tags);
      case 5: {
        // An unknown variant name fails, and the error lists all three choices.
        const std::size_t v = LUM_TRY(r.read_variant(src_variants));
        // Off carries no payload, so nothing more is read for it.
        if (v == 2) {
          d.src = "Off";
          return {};
        }
        // read_payload takes the parentheses around the payload. Cam's payload is itself an Item
        // struct, so Cam((id: "c")) and Cam(Item(id: "x")) work, while Cam(id: "c") fails with
        // "Expected struct".
        return r.read_payload([&]() -> Status {
          if (v == 0) {
            Item item;
            LUM_TRY(read_item(r, item));
            d.src = "Cam:" + item.id;
          } else {
            d.src = "Img:" + LUM_TRY(r.read_string());
          }
          return {};
        });
      }
    }
    return {};
  }));
  // Index 1 is scale in doc_fields.
  d.has_scale = seen[1];
  // finish rejects anything but whitespace and comments after the closing parenthesis.
  LUM_TRY(r.finish());
  return d;
}

// Gives "ok" or the bare error text, without the "error: " prefix that read_as adds.
std::string err(const Result<Doc>& d) { return d ? "ok" : d.error().text(); }

TEST(RonReader, RecordsListsMapsAndVariants) {
  // With implicit_some, name takes a bare string. The dir row mixes "1" and "-1." to show that
  // integer and trailing-dot forms both read as f32.
  const auto d = read_doc(R"(
    #![enable(implicit_some, unwrap_newtypes)]
    Doc(
      name: "n",
      dir: (0.0, 1, -1.),
      items: [None, (id: "a"), Item(id: "b", flag: true,),],
      tags: {"k": "1", "j": "2", "k": "3"},
      src: Cam((id: "c")),
    ))");
  ASSERT_TRUE(d) << d.error().text();
  EXPECT_EQ(d->name, "n");
  // scale is absent from the text, so it keeps its default.
  EXPECT_FALSE(d->has_scale);
  EXPECT_EQ(d->dir, (std::array<float, 3>{0.f, 1.f, -1.f}));
  ASSERT_EQ(d->items.size(), 3u);
  EXPECT_FALSE(d->items[0]);
  EXPECT_EQ(d->items[1]->id, "a");
  EXPECT_TRUE(d->items[2]->flag);
  // std::map orders the keys, and the later "k" value wins.
  EXPECT_EQ(d->tags, (std::map<std::string, std::string>{{"j", "2"}, {"k", "3"}}));
  EXPECT_EQ(d->src, "Cam:c");

  // The raw string keeps its backslash inside the Img payload.
  EXPECT_EQ(read_doc("(src: Img(r\"a\\b\"))")->src, "Img:a\\b");
  EXPECT_EQ(read_doc("(src: Cam(Item(id: \"x\")))")->src, "Cam:x");
  EXPECT_EQ(read_doc("(src: Off)")->src, "Off");
  // Every Doc field is optional, so an empty struct reads successfully.
  EXPECT_TRUE(read_doc("()"));
  EXPECT_TRUE(read_doc("Doc()"));
  EXPECT_TRUE(read_doc("  ( ) // done"));
}

// Columns are 1-based and point at the offending token: in "(scale 1)" the 1 sits at column 8.
// Semantic errors (unknown, duplicate or missing field, length, variant) carry no position.
TEST(RonReader, Errors) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  const Case cases[] = {
      {"", "1:1: Expected struct"},
      {"\n  ", "2:3: Expected struct"},
      {"[]", "1:1: Expected struct"},
      {"Other()", "1:1: Expected struct name `Doc`, found `Other`"},
      {"(", "1:2: Unexpected end of file"},
      {"(scale 1)", "1:8: Expected colon"},
      {"(scale: 1 dir: (1,2,3))", "1:11: Expected end of struct"},
      {"(\"scale\": 1)", "1:2: Expected identifier"},
      {"(scale: 1,", "1:11: Unexpected end of file"},
      {"(size: 1)", "unknown field `size`, expected one of `name`, `scale`, `dir`, `items`, `tags`, `src`"},
      {"(items: [Some((id: \"a\", ident: 1))])", "unknown field `ident`, expected `id` or `flag`"},
      {"(scale: 1, scale: 2)", "duplicate field `scale`"},
      {"(items: [Some((flag: true))])", "missing field `id`"},
      {"(dir: (1, 2))", "invalid length 2, expected a tuple of size 3"},
      {"(dir: ())", "invalid length 0, expected a tuple of size 3"},
      {"(dir: (1, 2, 3, 4))", "1:17: Expected end of tuple"},
      {"(dir: 1)", "1:7: Expected tuple"},
      {"(items: [None None])", "1:15: Expected end of list"},
      {"(items: ())", "1:9: Expected list"},
      {"(tags: [])", "1:8: Expected map"},
      {"(tags: {\"a\" \"b\"})", "1:13: Expected colon"},
      {"(tags: {\"a\": \"b\" \"c\": \"d\"})", "1:18: Expected end of map"},
      {"(tags: {\"a\": 1})", "1:14: Expected string"},
      {"(src: Web(\"x\"))", "unknown variant `Web`, expected one of `Cam`, `Img`, `Off`"},
      {"(src: Img)", "1:10: Expected variant payload"},
      {"(src: Img(\"a\" \"b\"))", "1:15: Expected end of variant payload"},
      {"(src: Cam(id: \"c\"))", "1:11: Expected struct"},
      {"(name: \"n\")", "1:8: Expected option"},
      {"(name: Some \"n\")", "1:13: Expected option"},
      {"(name: Some(\"n\" x))", "1:17: Expected end of option"},
      {"() x", "1:4: Non-whitespace trailing characters"},
      {"() /* c */ // d\n", "ok"},
      {"#![enable(implicit_some, bogus)] ()", "1:26: No such RON extension"},
      {"#![enable(implicit_some)]\n#![enable(unwrap_newtypes)]\n()", "ok"},
      {"#![other(implicit_some)] ()", "1:4: Expected attribute"},
      {"#![enable(implicit_some) ()", "1:26: Expected end of attribute"},
  };
  // Each row runs through read_doc with default Options.
  for (const auto& c : cases) {
    EXPECT_EQ(err(read_doc(c.text)), c.want) << "input: " << c.text;
  }
}

// Without the flag, implicit_some turns Some("n") into a bare value, so "Some" itself fails as a
// string at column 34; with the flag set, both forms are accepted. The flag changes nothing
// without implicit_some.
TEST(RonReader, OptionFormsDependOnImplicitSomeAndTheFlag) {
  struct Case {
    std::string_view text;
    bool lenient;
    std::string_view want;  // the name, "none", or the error
  };
  const Case cases[] = {
      {"(name: Some(\"n\"))", false, "n"},
      {"(name: None)", false, "none"},
      {"(name: \"n\")", false, "1:8: Expected option"},
      {"#![enable(implicit_some)] (name: \"n\")", false, "n"},
      {"#![enable(implicit_some)] (name: None)", false, "none"},
      {"#![enable(implicit_some)] (name: Some(\"n\"))", false, "1:34: Expected string"},
      {"#![enable(implicit_some)] (name: Some(\"n\"))", true, "n"},
      {"#![enable(implicit_some)] (name: \"n\")", true, "n"},
      {"(name: \"n\")", true, "1:8: Expected option"},
      // list entries follow the same rules
      {"#![enable(implicit_some)] (items: [Some((id: \"a\"))])", true, "none"},
      {"(items: [Some((id: \"a\")), (id: \"b\")])", false, "1:27: Expected option"},
  };
  for (const auto& c : cases) {
    // The designated initializer sets only some_with_implicit and leaves every other option at its
    // default.
    const auto d = read_doc(c.text, Options{.some_with_implicit = c.lenient});
    // got is the error text, the name, or "none" when name stayed empty.
    const std::string got = !d ? d.error().text() : d->name ? *d->name : "none";
    EXPECT_EQ(got, c.want) << "input: " << c.text;
  }
}

// read_struct_skipping_unknown passes over the value of each unknown field, whatever its shape,
// and calls the callback only for the listed names.
TEST(RonReader, SkippingUnknownFieldsTakesAnyValue) {
  constexpr std::string_view fields[] = {"x", "y"};
  const auto read = [&](std::string_view text) -> Result<std::pair<int, int>> {
    Reader r = LUM_TRY(Reader::open(text));
    std::pair<int, int> p{};
    LUM_TRY(r.read_struct_skipping_unknown("Pos", fields, [&](std::size_t i) -> Status {
      (i == 0 ? p.first : p.second) = LUM_TRY(r.read_int<int>());
      return {};
    }));
    LUM_TRY(r.finish());
    return p;
  };
  // The unknown values include a string containing ")", a raw string, nested tuples, lists, maps,
  // options and named structs, and a bare identifier. All of them are skipped without ending the
  // struct early.
  const auto p = read(R"x((w: 5, x: 1, s: "a)", t: (1, [2, {"k": Some(E(v: 1))}]), u: Unit, y: -2, v: r#"x"#))x");
  ASSERT_TRUE(p) << p.error().text();
  EXPECT_EQ(*p, std::make_pair(1, -2));
  // Skipping still notices truncated input: the end of "(w: (1,)" is column 9.
  EXPECT_EQ(read("(w: (1,)").error().text(), "1:9: Unexpected end of file");
  // Duplicates among the known fields are still refused while skipping.
  EXPECT_EQ(read("(x: 1, x: 2)").error().text(), "duplicate field `x`");
  // Nesting deep enough to threaten the stack is refused, not followed.
  std::string deep = "(w: " + std::string(100000, '[') + ")";
  // Only the failure is checked, not its message.
  EXPECT_FALSE(read(deep));
}

}  // namespace
}  // namespace lum::ron
