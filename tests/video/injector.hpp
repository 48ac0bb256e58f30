#pragma once
// Stand-ins for the metadata injector: shell scripts that record their arguments (one
// per line in "<script>.args") and then behave as asked.
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace lum::test {

enum class InjectorKind {
  Copies,        // copies the input (last but one argument) to the output (last)
  WritesNothing, // exits successfully without writing the output
  Fails,         // exits with status 3
};

inline std::filesystem::path make_injector(const std::filesystem::path& dir, InjectorKind kind) {
  const auto script = dir / "spatialmedia" / "sm";
  std::string body =
      "#!/bin/sh\n"
      "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n"
      "for a in \"$@\"; do prev=$last; last=$a; done\n";
  switch (kind) {
    case InjectorKind::Copies: body += "cp -- \"$prev\" \"$last\"\n"; break;
    case InjectorKind::WritesNothing: body += "echo wrote nothing\n"; break;
    case InjectorKind::Fails: body += "echo bad input >&2\nexit 3\n"; break;
  }
  write_file(script, body);
  ::chmod(script.c_str(), 0755);
  return script;
}

// The arguments the stand-in was last run with.
inline std::vector<std::string> injector_args(const std::filesystem::path& script) {
  std::istringstream in(read_file(script.string() + ".args"));
  std::vector<std::string> args;
  for (std::string l; std::getline(in, l);) args.push_back(l);
  return args;
}

}  // namespace lum::test
