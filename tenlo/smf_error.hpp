#pragma once
// What the SMF reader fails with, and the printed form the song loader logs.
#include <cstdint>
#include <string>
#include <variant>

namespace lum::tenlo {

// An I/O failure: the reader's own (invalid data, with a fixed text) or the system's.
struct IoError {
  enum class Kind : std::uint8_t { InvalidData, Os };
  Kind kind = Kind::InvalidData;
  int code = 0;  // errno for Os
  std::string message;
  bool operator==(const IoError&) const = default;
};

inline constexpr const char* file_ends_early = "file ends before it should";
inline constexpr const char* stream_ended_early = "Stream ended before specified number of bytes could be read";

IoError invalid_data(std::string message);
IoError os_error(int code);

struct InvalidStatus {
  std::uint8_t status = 0;
  bool operator==(const InvalidStatus&) const = default;
};
struct OtherErr {
  std::string text;
  bool operator==(const OtherErr&) const = default;
};
struct InvalidSmfFile {
  std::string text;
  bool operator==(const InvalidSmfFile&) const = default;
};

using MidiMessageError = std::variant<InvalidStatus, OtherErr, IoError>;
using MetaEventError = std::variant<OtherErr, IoError>;

struct MidiError {
  MidiMessageError error;
  bool operator==(const MidiError&) const = default;
};
struct MetaError {
  MetaEventError error;
  bool operator==(const MetaError&) const = default;
};

using SmfReadError = std::variant<InvalidSmfFile, MidiError, MetaError, IoError>;

// Variant name and payload in parentheses, e.g. InvalidSMFFile("Invalid header magic"),
// MidiError(InvalidStatus(0)), Error(Io { kind: InvalidData, message: "..." }).
std::string to_string(const SmfReadError& e);
std::string to_string(const IoError& e);

}  // namespace lum::tenlo
