/*
 * Builds the reader's I/O errors and prints any SmfReadError as nested text: the outer
 * alternative's name wraps the inner error's text, and an IoError at any depth prints as
 * Error(...) around its Os or InvalidData form. For example, MidiError holding an Os error prints
 * as MidiError(Error(Os { code: ..., message: "..." })).
 */
#include "tenlo/smf_error.hpp"

#include <cstring>

#include <fmt/format.h>

namespace lum::tenlo {

// Reader-made errors carry code 0, so the code field means something only for Kind::Os.
IoError invalid_data(std::string message) { return {IoError::Kind::InvalidData, 0, std::move(message)}; }

// The message is strerror's text for the code, taken when the error is made.
IoError os_error(int code) { return {IoError::Kind::Os, code, std::strerror(code)}; }

std::string to_string(const IoError& e) {
  // Doubled braces are fmt's escape for literal braces; any kind other than Os prints as
  // InvalidData.
  if (e.kind == IoError::Kind::Os) return fmt::format("Os {{ code: {}, message: \"{}\" }}", e.code, e.message);
  return fmt::format("Io {{ kind: InvalidData, message: \"{}\" }}", e.message);
}

namespace {

// Collects several lambdas into one callable whose operator() overloads pick by the visited
// alternative's type; built by aggregate deduction from the lambdas passed in.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string io_payload(const IoError& e) { return "Error(" + to_string(e) + ")"; }

}  // namespace

std::string to_string(const SmfReadError& e) {
  return std::visit(
      Overload{
          [](const InvalidSmfFile& f) { return "InvalidSMFFile(" + quoted(f.text) + ")"; },
          [](const MidiError& m) {
            // The status is formatted by fmt as a decimal number, e.g. a status of 0x45 prints as
            // MidiError(InvalidStatus(69)).
            return "MidiError(" +
                   std::visit(Overload{[](const InvalidStatus& s) { return fmt::format("InvalidStatus({})", s.status); },
                                       [](const OtherErr& o) { return "OtherErr(" + quoted(o.text) + ")"; },
                                       [](const IoError& io) { return io_payload(io); }},
                              m.error) +
                   ")";
          },
          [](const MetaError& m) {
            return "MetaError(" +
                   std::visit(Overload{[](const OtherErr& o) { return "OtherErr(" + quoted(o.text) + ")"; },
                                       [](const IoError& io) { return io_payload(io); }},
                              m.error) +
                   ")";
          },
          [](const IoError& io) { return io_payload(io); },
      },
      e);
}

}  // namespace lum::tenlo
