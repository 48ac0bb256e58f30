#pragma once
// The table-driven reader behind the command line: each record (the top level or a
// sub-command) is described by a RecordDef whose entries write into one record value.
// Our rules: no "--name=value", no bundled short switches, a value option takes the
// next argument whatever it looks like, "help"/"--help" anywhere asks for help.
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/util/error.hpp"

namespace lum::cli::table {

struct OptionDef {
  std::string_view short_name;  // "-s", or empty
  std::string_view long_name;   // "--res"
  std::string_view field;       // shown in the usage as "<field>"
  std::string description;
  bool* flag = nullptr;  // set for a switch
  // Set for a value option: parses and stores; the error text is the reason.
  std::function<Status(std::string_view)> set;
};

struct PositionalDef {
  std::string_view name;
  bool required = false;
  std::function<void(std::string)> set;
};

struct CommandDef {
  std::string_view name;
  std::string_view description;
};

struct RecordDef {
  std::string description;
  std::vector<OptionDef> options;
  std::vector<PositionalDef> positionals;
  std::vector<CommandDef> commands;  // the top level only
};

// What reading one record's arguments came to.
struct ReadResult {
  enum class Kind { Done, Help, Error, Command };
  Kind kind = Kind::Done;
  // Kind::Error: the message as printed, before the final extra newline.
  std::string message;
  // Kind::Command: the index into RecordDef::commands and the arguments it reads.
  size_t command = 0;
  std::vector<std::string> rest;
};

// Reads the arguments that follow the program path or the sub-command name.
ReadResult read_args(const RecordDef& def, std::span<const std::string> args);

// " <pos> [<opt_pos>] [-s <res>] [-c] ..." (and " [<command>] [<args>]" at the top level).
std::string usage_tail(const RecordDef& def);

// The whole help text, ending with a newline.
std::string help_text(const RecordDef& def, std::string_view command_name);

// One entry of the "Options:" or "Commands:" list: names from column 2, the description
// from column 20, wrapped within 80 characters.
std::string line_group(std::string_view names, std::string_view description);

}  // namespace lum::cli::table
