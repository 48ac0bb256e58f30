#pragma once
// The typed mapping under the JSON reader: the SAX events of one value go to a
// stack of sinks, each filling one field of a record in place.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vitrine/model.hpp"

namespace lum::vitrine::json {

enum class EventKind { Null, Bool, Number, String, Key, StartObject, EndObject, StartArray, EndArray };

struct Event {
  EventKind kind;
  std::string_view text;  // Number (raw digits), String and Key
  bool boolean = false;
};

class Sink;

// What a sink asks of the driver after an event.
struct Step {
  enum Kind { More, Done, Push, Expect, Fail } kind = More;
  std::unique_ptr<Sink> child;  // Push: takes the current event; Expect: takes the next one
  std::string error;

  static Step more() { return {}; }
  static Step done() { return {Done, nullptr, {}}; }
  static Step push(std::unique_ptr<Sink> c) { return {Push, std::move(c), {}}; }
  static Step expect(std::unique_ptr<Sink> c) { return {Expect, std::move(c), {}}; }
  static Step fail(std::string e) { return {Fail, nullptr, std::move(e)}; }
};

// Consumes exactly one JSON value; containers push children for their members.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual Step on_event(const Event& e) = 0;
  // A child pushed by this sink has taken its whole value.
  virtual Step on_child_done() { return Step::more(); }
};

// "integer `5`", "map", ... : what was found, for "invalid type" messages.
std::string describe(const Event& e);
std::string invalid_type(const Event& e, std::string_view expected);

// A record's fields for the table-driven record sink.
template <class R>
struct FieldDef {
  std::string_view name;
  bool required;
  std::unique_ptr<Sink> (*make)(R&);
};

template <class R>
struct RecordDef {
  std::string_view name;        // "struct Info"
  std::string_view array_name;  // "struct Info with 10 elements"
  std::span<const FieldDef<R>> fields;
};

// Sinks for the shader record and for the download answer (a list of them).
std::unique_ptr<Sink> shader_sink(Shader& out);
std::unique_ptr<Sink> shader_list_sink(std::vector<Shader>& out);

}  // namespace lum::vitrine::json
