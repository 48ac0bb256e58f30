// The typed mapping of the shader record: one sink per kind of value.
#include <charconv>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "src/util/ron/reader.hpp"
#include "vitrine/json_sink.hpp"

namespace lum::vitrine::json {

// Names the found value the way the "invalid type" messages show it. A number containing '.', 'e'
// or 'E' is called floating point and any other number an integer, so "2.0" gives "floating point
// `2.0`" and "7" gives "integer `7`". Keys and strings both show as strings, and either bracket of
// a container names the container.
std::string describe(const Event& e) {
  switch (e.kind) {
    case EventKind::Null:
      return "null";
    case EventKind::Bool:
      return fmt::format("boolean `{}`", e.boolean ? "true" : "false");
    case EventKind::Number:
      if (e.text.find_first_of(".eE") != std::string_view::npos) return fmt::format("floating point `{}`", e.text);
      return fmt::format("integer `{}`", e.text);
    case EventKind::String:
    case EventKind::Key:
      return fmt::format("string \"{}\"", e.text);
    case EventKind::StartObject:
    case EventKind::EndObject:
      return "map";
    case EventKind::StartArray:
    case EventKind::EndArray:
      return "sequence";
  }
  // Reached only for a kind value outside the listed enumerators.
  return "value";
}

// For example, a number where text is wanted gives "invalid type: integer `5`, expected a string".
std::string invalid_type(const Event& e, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(e), expected);
}

namespace {

// Skips one value of any shape (unknown keys).
class SkipSink final : public Sink {
 public:
  // The first event is the unknown key's value. A scalar leaves depth at zero and finishes at
  // once. A container counts opening brackets up and closing ones down and finishes when the count
  // is back to zero, which swallows every key and member inside it. For {"a":[1]} the depth goes
  // 1, 2, 1, then 0 at the last brace.
  Step on_event(const Event& e) override {
    if (e.kind == EventKind::StartObject || e.kind == EventKind::StartArray) {
      ++depth_;
      return Step::more();
    }
    if (e.kind == EventKind::EndObject || e.kind == EventKind::EndArray) --depth_;
    return depth_ == 0 ? Step::done() : Step::more();
  }

 private:
  int depth_ = 0;
};

class StringSink final : public Sink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  Step on_event(const Event& e) override {
    // Only a String event is accepted, so a Key, number or literal fails here; assign copies the
    // characters out of the event's view into the field.
    if (e.kind != EventKind::String) return Step::fail(invalid_type(e, "a string"));
    out_.assign(e.text);
    return Step::done();
  }

 private:
  std::string& out_;
};

class I32Sink final : public Sink {
 public:
  explicit I32Sink(std::int32_t& out) : out_(out) {}
  Step on_event(const Event& e) override {
    // A number with a fraction or an exponent is refused as the wrong type before any parsing, so
    // "5.0" and "5e0" both fail. from_chars must then consume every character and fit in 32 bits,
    // so "3000000000" fails as "invalid value: integer `3000000000`, expected i32".
    if (e.kind != EventKind::Number || e.text.find_first_of(".eE") != std::string_view::npos)
      return Step::fail(invalid_type(e, "i32"));
    std::int32_t v = 0;
    auto [end, ec] = std::from_chars(e.text.data(), e.text.data() + e.text.size(), v);
    if (ec != std::errc() || end != e.text.data() + e.text.size())
      return Step::fail(fmt::format("invalid value: integer `{}`, expected i32", e.text));
    out_ = v;
    return Step::done();
  }

 private:
  std::int32_t& out_;
};

class PublishedSink final : public Sink {
 public:
  explicit PublishedSink(std::uint8_t& out) : out_(out) {}
  // Parsing goes through a temporary I32Sink, so type and overflow errors read exactly as for any
  // i32 field. Only 0 through 3 is then kept. A 4 gives "published: 4" and leaves the field
  // untouched.
  Step on_event(const Event& e) override {
    std::int32_t v = 0;
    Step s = I32Sink(v).on_event(e);
    if (s.kind != Step::Done) return s;
    if (v < 0 || v > 3) return Step::fail(fmt::format("published: {}", v));
    out_ = static_cast<std::uint8_t>(v);
    return Step::done();
  }

 private:
  std::uint8_t& out_;
};

// Shared by BoolTextSink and FlagsSink for a string that is neither spelling.
constexpr std::string_view not_a_bool = "provided string was not `true` or `false`";

// The match is exact and case-sensitive, so "True" or "1" gives nullopt.
std::optional<bool> bool_from_text(std::string_view t) {
  if (t == "true") return true;
  if (t == "false") return false;
  return std::nullopt;
}

// Booleans the service carries as the strings "true" and "false".
class BoolTextSink final : public Sink {
 public:
  explicit BoolTextSink(bool& out) : out_(out) {}
  // A JSON true or false literal arrives as a Bool event, so it fails as "invalid type: boolean
  // `true`, expected a string"; only the quoted spellings are accepted.
  Step on_event(const Event& e) override {
    if (e.kind != EventKind::String) return Step::fail(invalid_type(e, "a string"));
    auto b = bool_from_text(e.text);
    if (!b) return Step::fail(std::string(not_a_bool));
    out_ = *b;
    return Step::done();
  }

 private:
  bool& out_;
};

template <class E>
std::string unknown_variant(std::string_view text) {
  return ron::unknown_variant(text, names_of(E{})).text();
}

// Defined only for the four enums below, so an EnumSink of any other E compiles but fails to link.
template <class E>
std::string_view enum_type_name();
template <>
std::string_view enum_type_name<PassType>() { return "enum PassType"; }
template <>
std::string_view enum_type_name<InputType>() { return "enum InputType"; }
template <>
std::string_view enum_type_name<Filter>() { return "enum Filter"; }
template <>
std::string_view enum_type_name<Wrap>() { return "enum Wrap"; }

// A member name, or an object {"name": null} naming it.
template <class E>
class EnumSink final : public Sink {
 public:
  explicit EnumSink(E& out) : out_(out) {}
  // There are two forms. A string holding a member name finishes on that one event. The object
  // form is walked event by event: the brace moves to Key, and the key is looked up at once, so an
  // unknown name fails before its value is read. The value must then be null, and a closing brace
  // must follow. A second key reaches End and fails as "expected value of one variant".
  Step on_event(const Event& e) override {
    switch (state_) {
      case State::Start:
        if (e.kind == EventKind::String) return take(e.text, true);
        if (e.kind == EventKind::StartObject) {
          state_ = State::Key;
          return Step::more();
        }
        return Step::fail(invalid_type(e, enum_type_name<E>()));
      case State::Key:
        if (e.kind != EventKind::Key) return Step::fail(invalid_type(e, enum_type_name<E>()));
        state_ = State::Unit;
        return take(e.text, false);
      case State::Unit:
        if (e.kind != EventKind::Null) return Step::fail(invalid_type(e, "unit variant"));
        state_ = State::End;
        return Step::more();
      case State::End:
        if (e.kind != EventKind::EndObject) return Step::fail("expected value of one variant");
        return Step::done();
    }
    // Reached only if state_ holds a value outside the four states.
    return Step::fail("unreachable");
  }

 private:
  // Used by both forms: finished is true when the string alone ends the sink, and false when the
  // null and the closing brace are still to come.
  Step take(std::string_view text, bool finished) {
    auto v = enum_from_name<E>(text);
    if (!v) return Step::fail(unknown_variant<E>(text));
    out_ = *v;
    return finished ? Step::done() : Step::more();
  }
  enum class State { Start, Key, Unit, End } state_ = State::Start;
  E& out_;
};

class ParamSink final : public Sink {
 public:
  explicit ParamSink(ShaderParamVal& out) : out_(out) {}
  Step on_event(const Event& e) override {
    // Only numbers match; a string, boolean or null gets the untagged-enum message whatever it
    // holds.
    if (e.kind != EventKind::Number)
      return Step::fail("data did not match any variant of untagged enum ShaderParamVal");
    // Straight to the nearest float: no detour through double.
    const char* first = e.text.data();
    const char* last = first + e.text.size();
    float v = 0.0f;
    auto [end, ec] = std::from_chars(first, last, v);
    // On out-of-range input from_chars leaves v unchanged, so a value is chosen here. A '-' right
    // after the exponent letter means too small and gives zero; otherwise the number was too large
    // and gives infinity. The sign is kept in both cases: "-1e-60" becomes -0.0f and "1e60"
    // becomes +infinity.
    if (ec == std::errc::result_out_of_range) {
      bool neg = e.text.front() == '-';
      auto epos = e.text.find_first_of("eE");
      bool tiny = epos != std::string_view::npos && e.text.size() > epos + 1 && e.text[epos + 1] == '-';
      v = tiny ? (neg ? -0.0f : 0.0f) : (neg ? -HUGE_VALF : HUGE_VALF);
    } else if (ec != std::errc() || end != last) {
      // Any other parse error, or characters left over after the number, fails the parameter.
      return Step::fail(fmt::format("invalid number `{}`", e.text));
    }
    out_ = v;
    return Step::done();
  }

 private:
  ShaderParamVal& out_;
};

class ParamsSink final : public Sink {
 public:
  explicit ParamsSink(ShaderParams& out) : out_(out) {}
  Step on_event(const Event& e) override {
    if (!started_) {
      if (e.kind != EventKind::StartObject) return Step::fail(invalid_type(e, "a map"));
      started_ = true;
      return Step::more();
    }
    if (e.kind == EventKind::EndObject) return Step::done();
    // The key is copied because it is stored only later, in on_child_done, after the value's
    // events. The value sink is expected rather than pushed, since the current event is the key
    // and the value is the next one.
    key_.assign(e.text);
    return Step::expect(std::make_unique<ParamSink>(value_));
  }
  // value_ is reused for every member and holds the parsed float by the time the child is done.
  Step on_child_done() override {
    out_[key_] = value_;  // a name given twice keeps the later value
    return Step::more();
  }

 private:
  ShaderParams& out_;
  bool started_ = false;
  std::string key_;
  ShaderParamVal value_ = 0.0f;
};

// Keys are checked at once; values are converted after the closing brace.
class FlagsSink final : public Sink {
 public:
  explicit FlagsSink(ShaderFlags& out) : out_(out) {}
  // Every value must be a JSON string, which StringSink checks as it arrives. At the closing brace
  // each collected string must be "true" or "false". One bad value fails the whole object, and
  // because the result is built aside and moved in only on success, out_ is left as it was.
  Step on_event(const Event& e) override {
    if (!started_) {
      if (e.kind != EventKind::StartObject) return Step::fail(invalid_type(e, "a map"));
      started_ = true;
      return Step::more();
    }
    if (e.kind == EventKind::EndObject) {
      ShaderFlags flags;
      for (const auto& [flag, text] : texts_) {
        auto b = bool_from_text(text);
        if (!b) return Step::fail(std::string(not_a_bool));
        flags[flag] = *b;
      }
      out_ = std::move(flags);
      return Step::done();
    }
    // An unknown flag name fails at the key itself, before its value is read.
    auto flag = enum_from_name<ShaderFlag>(e.text);
    if (!flag) return Step::fail(unknown_variant<ShaderFlag>(e.text));
    key_ = *flag;
    return Step::expect(std::make_unique<StringSink>(value_));
  }
  Step on_child_done() override {
    // texts_ is keyed by flag, so a flag given twice keeps its later text.
    texts_[key_] = value_;
    return Step::more();
  }

 private:
  ShaderFlags& out_;
  bool started_ = false;
  // Each key overwrites this before the value that on_child_done stores.
  ShaderFlag key_ = ShaderFlag::Vr;
  std::string value_;
  std::map<ShaderFlag, std::string> texts_;
};

// A plain function pointer, so factories must be named functions or captureless lambdas.
template <class T>
using MakeSink = std::unique_ptr<Sink> (*)(T&);

template <class T>
class ListSink final : public Sink {
 public:
  ListSink(std::vector<T>& out, MakeSink<T> make) : out_(out), make_(make) {}
  // The opening bracket clears out_, so a list replaces what was there, and [] yields an empty
  // vector. The current event is already the element's first one, so the child is pushed rather
  // than expected. It takes the element through its last event, and only then does this sink see
  // the next element or the closing bracket.
  Step on_event(const Event& e) override {
    if (!started_) {
      if (e.kind != EventKind::StartArray) return Step::fail(invalid_type(e, "a sequence"));
      started_ = true;
      out_.clear();
      return Step::more();
    }
    if (e.kind == EventKind::EndArray) return Step::done();
    // The element is finished before the next one is added, so the reference stays valid.
    out_.emplace_back();
    return Step::push(make_(out_.back()));
  }

 private:
  std::vector<T>& out_;
  MakeSink<T> make_;
  bool started_ = false;
};

// A record: an object by field names, or an array of its values in field order.
template <class R>
class RecordSink final : public Sink {
 public:
  // seen_ holds one flag per table entry, marking the names the object form has already met.
  RecordSink(R& out, const RecordDef<R>& def) : out_(out), def_(def), seen_(def.fields.size(), false) {}

  // Either brace kind chooses the form; anything else fails as, for example, "invalid type:
  // integer `1`, expected struct Input".
  Step on_event(const Event& e) override {
    switch (mode_) {
      case Mode::Start:
        if (e.kind == EventKind::StartObject) {
          mode_ = Mode::Object;
          return Step::more();
        }
        if (e.kind == EventKind::StartArray) {
          mode_ = Mode::Array;
          return Step::more();
        }
        return Step::fail(invalid_type(e, def_.name));
      case Mode::Object:
        return object_event(e);
      case Mode::Array:
        return array_event(e);
    }
    return Step::fail("unreachable");
  }

 private:
  Step object_event(const Event& e) {
    // At the closing brace every required field must have appeared. A RenderPass object without
    // "code" fails as "missing field `code`", while one without "params" passes and leaves params
    // as it was.
    if (e.kind == EventKind::EndObject) {
      for (std::size_t i = 0; i < def_.fields.size(); ++i)
        if (def_.fields[i].required && !seen_[i])
          return Step::fail(fmt::format("missing field `{}`", def_.fields[i].name));
      return Step::done();
    }
    // Keys are matched by a linear scan of the table. A known name seen twice fails, and an
    // unknown name has its value skipped. Both children are expected, since the value comes after
    // the key.
    for (std::size_t i = 0; i < def_.fields.size(); ++i) {
      if (def_.fields[i].name != e.text) continue;
      if (seen_[i]) return Step::fail(fmt::format("duplicate field `{}`", e.text));
      seen_[i] = true;
      return Step::expect(def_.fields[i].make(out_));
    }
    return Step::expect(std::make_unique<SkipSink>());
  }

  Step array_event(const Event& e) {
    // In the array form, elements fill fields in table order. A short array is accepted only if
    // every field after the last given one is optional. A 6-element RenderPass array leaves only
    // "params" and succeeds. A 5-element one leaves the required "code" and fails as "invalid
    // length 5, expected struct RenderPass with 7 elements".
    if (e.kind == EventKind::EndArray) {
      for (std::size_t i = given_; i < def_.fields.size(); ++i)
        if (def_.fields[i].required)
          return Step::fail(fmt::format("invalid length {}, expected {}", given_, def_.array_name));
      return Step::done();
    }
    // An element beyond the table fails at once; for RenderPass the 8th gives given_ 7 and
    // "invalid length 8, expected fewer elements in array".
    if (given_ == def_.fields.size())
      return Step::fail(fmt::format("invalid length {}, expected fewer elements in array", given_ + 1));
    // Pushed, because the current event already starts the element; given_ moves on before the
    // child runs.
    return Step::push(def_.fields[given_++].make(out_));
  }

  enum class Mode { Start, Object, Array } mode_ = Mode::Start;
  R& out_;
  const RecordDef<R>& def_;
  std::vector<bool> seen_;
  std::size_t given_ = 0;
};

template <class R>
std::unique_ptr<Sink> record(R& out, const RecordDef<R>& def) {
  return std::make_unique<RecordSink<R>>(out, def);
}

// The factories have the MakeSink shape, so the tables and ListSink can hold them as function
// pointers.
std::unique_ptr<Sink> text(std::string& s) { return std::make_unique<StringSink>(s); }
std::unique_ptr<Sink> i32(std::int32_t& v) { return std::make_unique<I32Sink>(v); }
template <class E>
std::unique_ptr<Sink> enumeration(E& v) {
  return std::make_unique<EnumSink<E>>(v);
}
std::unique_ptr<Sink> text_list(std::vector<std::string>& v) {
  return std::make_unique<ListSink<std::string>>(v, &text);
}

// Table order is the array form's element order, and names are the object keys; vflip and srgb are
// booleans carried as strings.
const FieldDef<Sampler> sampler_fields[] = {
    {"filter", true, [](Sampler& r) { return enumeration(r.filter); }},
    {"wrap", true, [](Sampler& r) { return enumeration(r.wrap); }},
    {"vflip", true, [](Sampler& r) -> std::unique_ptr<Sink> { return std::make_unique<BoolTextSink>(r.vflip); }},
    {"srgb", true, [](Sampler& r) -> std::unique_ptr<Sink> { return std::make_unique<BoolTextSink>(r.srgb); }},
    {"internal", true, [](Sampler& r) { return text(r.internal); }},
};
// The "with 5 elements" text is a literal and has to be kept in step with the table's length.
const RecordDef<Sampler> sampler_def{"struct Sampler", "struct Sampler with 5 elements", sampler_fields};

const FieldDef<Input> input_fields[] = {
    {"id", true, [](Input& r) { return text(r.id); }},
    {"filepath", true, [](Input& r) { return text(r.filepath); }},
    {"type", true, [](Input& r) { return enumeration(r.type); }},
    {"channel", true, [](Input& r) { return i32(r.channel); }},
    {"sampler", true, [](Input& r) { return record(r.sampler, sampler_def); }},
};
const RecordDef<Input> input_def{"struct Input", "struct Input with 5 elements", input_fields};

const FieldDef<Output> output_fields[] = {
    {"id", true, [](Output& r) { return text(r.id); }},
    {"channel", true, [](Output& r) { return i32(r.channel); }},
};
const RecordDef<Output> output_def{"struct Output", "struct Output with 2 elements", output_fields};

// These are named wrappers so ListSink<Input> and ListSink<Output> can take their addresses as
// MakeSink.
std::unique_ptr<Sink> input_sink(Input& r) { return record(r, input_def); }
std::unique_ptr<Sink> output_sink(Output& r) { return record(r, output_def); }

// params is the only optional field, so a positional pass may stop after "code" at 6 elements.
const FieldDef<RenderPass> pass_fields[] = {
    {"type", true, [](RenderPass& r) { return enumeration(r.type); }},
    {"name", true, [](RenderPass& r) { return text(r.name); }},
    {"description", true, [](RenderPass& r) { return text(r.description); }},
    {"inputs", true,
     [](RenderPass& r) -> std::unique_ptr<Sink> { return std::make_unique<ListSink<Input>>(r.inputs, &input_sink); }},
    {"outputs", true,
     [](RenderPass& r) -> std::unique_ptr<Sink> {
       return std::make_unique<ListSink<Output>>(r.outputs, &output_sink);
     }},
    {"code", true, [](RenderPass& r) { return text(r.code); }},
    {"params", false, [](RenderPass& r) -> std::unique_ptr<Sink> { return std::make_unique<ParamsSink>(r.params); }},
};
const RecordDef<RenderPass> pass_def{"struct RenderPass", "struct RenderPass with 7 elements", pass_fields};

// This flags field is a plain i32, unlike the shader-level flags map, and published is
// range-checked by PublishedSink.
const FieldDef<Info> info_fields[] = {
    {"id", true, [](Info& r) { return text(r.id); }},
    {"date", true, [](Info& r) { return text(r.date); }},
    {"viewed", true, [](Info& r) { return i32(r.viewed); }},
    {"name", true, [](Info& r) { return text(r.name); }},
    {"username", true, [](Info& r) { return text(r.username); }},
    {"description", true, [](Info& r) { return text(r.description); }},
    {"likes", true, [](Info& r) { return i32(r.likes); }},
    {"published", true,
     [](Info& r) -> std::unique_ptr<Sink> { return std::make_unique<PublishedSink>(r.published); }},
    {"flags", true, [](Info& r) { return i32(r.flags); }},
    {"tags", true, [](Info& r) { return text_list(r.tags); }},
};
const RecordDef<Info> info_def{"struct Info", "struct Info with 10 elements", info_fields};

std::unique_ptr<Sink> pass_sink(RenderPass& r) { return record(r, pass_def); }

// Only flags is optional. In the array form, optional fields can be left off only from the end, so
// flags, third of four, must still be given whenever renderpass is.
const FieldDef<Shader> shader_fields[] = {
    {"ver", true, [](Shader& r) { return text(r.ver); }},
    {"info", true, [](Shader& r) { return record(r.info, info_def); }},
    {"flags", false, [](Shader& r) -> std::unique_ptr<Sink> { return std::make_unique<FlagsSink>(r.flags); }},
    {"renderpass", true,
     [](Shader& r) -> std::unique_ptr<Sink> {
       return std::make_unique<ListSink<RenderPass>>(r.renderpass, &pass_sink);
     }},
};
const RecordDef<Shader> shader_def{"struct Shader", "struct Shader with 4 elements", shader_fields};

std::unique_ptr<Sink> shader_element(Shader& r) { return record(r, shader_def); }

}  // namespace

// shader_sink reads a lone record. shader_list_sink reads the download answer as an array of any
// length, each element a record in either form.
std::unique_ptr<Sink> shader_sink(Shader& out) { return shader_element(out); }
std::unique_ptr<Sink> shader_list_sink(std::vector<Shader>& out) {
  return std::make_unique<ListSink<Shader>>(out, &shader_element);
}

}  // namespace lum::vitrine::json
