#pragma once
// A small terminal renderer of source diagnostics: a message with its severity and
// code, and the labelled line of a named source file with a caret under it.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/util/error.hpp"

namespace lum::vfx {

enum class Severity { Error, Warning };

// A primary label: a byte range in one of the renderer's files (empty: a point).
struct Label {
  size_t file = 0;
  size_t start = 0;
  size_t end = 0;
};

struct Diagnostic {
  Severity severity = Severity::Error;
  std::optional<std::string> code;
  std::string message;
  std::vector<Label> labels;
};

struct SourceFile {
  std::string name;
  std::string text;
};

// The text of one diagnostic. Control characters of names, messages and source lines
// are shown as visible escapes, so nothing in a shader can drive the terminal.
std::string render_diagnostic(const std::vector<SourceFile>& files, const Diagnostic& d, bool color);

// Colour where the stream is a terminal that takes it (not TERM=dumb, no NO_COLOR).
bool stream_wants_color(std::FILE* stream);

class DiagnosticWriter {
 public:
  // Automatic colour choice for the stream.
  explicit DiagnosticWriter(std::FILE* stream);
  DiagnosticWriter(std::FILE* stream, bool color) : stream_(stream), color_(color) {}

  // Files are numbered in the order of addition.
  size_t add_file(std::string name, std::string text);
  const std::vector<SourceFile>& files() const { return files_; }
  Status emit(const Diagnostic& d);

 private:
  std::FILE* stream_;
  bool color_;
  std::vector<SourceFile> files_;
};

}  // namespace lum::vfx
