#pragma once
// Reading the process arguments into Args, or into the text and status with which the
// process ends (help: status 0, a bad command line: status 1; both on stdout).
#include <string>
#include <variant>
#include <vector>

#include "src/cli/args/args.hpp"

namespace lum::cli {

struct ParseExit {
  std::string output;  // exactly what goes to stdout
  int status = 0;
};

using ParseOutcome = std::variant<Args, ParseExit>;

// argv holds the program path first. Pure: no output, no exit.
ParseOutcome parse_args(const std::vector<std::string>& argv);

// parse_args, printing a ParseExit's text to stdout and ending the process with its status.
Args parse_command_line(const std::vector<std::string>& argv);

}  // namespace lum::cli
