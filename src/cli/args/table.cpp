/*
 * Reads one record's arguments in a single left-to-right pass and builds help text from the same
 * tables. read_args writes each value through its OptionDef or PositionalDef as soon as it is
 * read, and stops at the first sub-command name. Required positionals are checked only at the end.
 */
#include "src/cli/args/table.hpp"

namespace lum::cli::table {
namespace {

constexpr size_t description_column = 20;
constexpr size_t line_width = 80;

// Characters, not bytes: "°" counts once.
size_t char_count(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

ReadResult error(std::string message) {
  ReadResult r;
  r.kind = ReadResult::Kind::Error;
  r.message = std::move(message);
  return r;
}

const OptionDef* find_option(const RecordDef& def, std::string_view name) {
  for (const auto& o : def.options)
    if (name == o.long_name || (!o.short_name.empty() && name == o.short_name)) return &o;
  return nullptr;
}

std::string option_names(const OptionDef& o) {
  if (o.short_name.empty()) return std::string(o.long_name);
  return std::string(o.short_name) + ", " + std::string(o.long_name);
}

}  // namespace

ReadResult read_args(const RecordDef& def, std::span<const std::string> args) {
  bool help = false;
  bool options_ended = false;
  std::vector<bool> given(def.options.size(), false);
  size_t next_positional = 0;

  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Help is noted and reading goes on. A value option's argument is consumed by the ++i below,
    // so "--res help" stores "help" as the value instead.
    if (arg == "help" || arg == "--help") {
      help = true;
      continue;
    }
    // Only the first "--" ends options; a later one is read as a command name or positional.
    if (arg == "--" && !options_ended) {
      options_ended = true;
      continue;
    }
    if (!options_ended && arg.starts_with('-')) {
      // After help, a further option is an error, while positionals and a sub-command name are
      // still taken.
      if (help) return error("Trailing arguments are not allowed after `help`.");
      const OptionDef* opt = find_option(def, arg);
      if (!opt) return error("Unrecognized argument: " + arg + "\n");
      if (opt->flag) {
        *opt->flag = true;
        continue;
      }
      if (i + 1 >= args.size()) return error("No value provided for option '" + arg + "'.\n");
      const std::string& value = args[++i];
      const auto prefix = "Error parsing option '" + arg + "' with value '" + value + "': ";
      const size_t index = static_cast<size_t>(opt - def.options.data());
      // A second value for the same option is refused, e.g. "-r 30 -r 60"; switches are not
      // tracked in `given` and may repeat.
      if (given[index]) return error(prefix + "duplicate values provided\n");
      if (auto st = opt->set(value); !st) return error(prefix + st.error().text() + "\n");
      given[index] = true;
      continue;
    }
    // A record with sub-commands takes no positionals. Every other argument must name a command,
    // and the first one that does ends this record's reading.
    if (!def.commands.empty()) {
      for (size_t c = 0; c < def.commands.size(); ++c) {
        if (arg != def.commands[c].name) continue;
        ReadResult r;
        r.kind = ReadResult::Kind::Command;
        r.command = c;
        // Help seen earlier is forwarded as "--help" so the sub-command prints its own help.
        if (help) r.rest.emplace_back("--help");
        r.rest.insert(r.rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
        return r;
      }
      return error("Unrecognized argument: " + arg + "\n");
    }
    if (next_positional >= def.positionals.size()) return error("Unrecognized argument: " + arg + "\n");
    // Positionals fill in declaration order, and one more than declared is unrecognized.
    def.positionals[next_positional++].set(arg);
  }

  // Help wins over missing required positionals, so "fin --help" works without a video path.
  if (help) {
    ReadResult r;
    r.kind = ReadResult::Kind::Help;
    return r;
  }
  std::string missing;
  // Every required positional not reached is listed, each on its own indented line.
  for (size_t p = next_positional; p < def.positionals.size(); ++p)
    if (def.positionals[p].required) missing += "\n    " + std::string(def.positionals[p].name);
  if (!missing.empty()) return error("Required positional arguments not provided:" + missing + "\n");
  return {};
}

std::string usage_tail(const RecordDef& def) {
  std::string out;
  for (const auto& p : def.positionals) {
    if (p.required) {
      out += " <" + std::string(p.name) + ">";
    } else {
      out += " [<" + std::string(p.name) + ">]";
    }
  }
  for (const auto& o : def.options) {
    const std::string_view name = o.short_name.empty() ? o.long_name : o.short_name;
    if (o.flag) {
      out += " [" + std::string(name) + "]";
    } else {
      out += " [" + std::string(name) + " <" + std::string(o.field) + ">]";
    }
  }
  if (!def.commands.empty()) out += " [<command>] [<args>]";
  return out;
}

std::string line_group(std::string_view names, std::string_view description) {
  std::string line = "  " + std::string(names);
  if (description.empty()) return line + "\n";
  std::string out;
  size_t width = char_count(line);
  // Names shorter than column 20 are padded to it. Otherwise they take their own line, and the
  // description starts on a fresh line indented to column 20. Example: "  -d, --skipbeats" is 17
  // characters and gets 3 spaces.
  if (width < description_column) {
    line.append(description_column - width, ' ');
  } else {
    out += line + "\n";
    line.assign(description_column, ' ');
  }
  width = description_column;
  bool line_has_word = false;
  while (true) {
    const auto space = description.find(' ');
    const std::string_view word = description.substr(0, space);
    const size_t n = char_count(word);
    // The first word on a line is always placed, even when it is longer than the space left, so a
    // single long word can pass column 80.
    if (!line_has_word) {
      line += word;
      width += n;
    } else if (width + 1 + n <= line_width) {
      line += ' ';
      line += word;
      width += 1 + n;
    } else {
      out += line + "\n";
      line.assign(description_column, ' ');
      line += word;
      width = description_column + n;
    }
    line_has_word = true;
    if (space == std::string_view::npos) break;
    description.remove_prefix(space + 1);
  }
  return out + line + "\n";
}

std::string help_text(const RecordDef& def, std::string_view command_name) {
  std::string out = "Usage: " + std::string(command_name) + usage_tail(def) + "\n\n";
  out += def.description + "\n\nOptions:\n";
  for (const auto& o : def.options) out += line_group(option_names(o), o.description);
  out += line_group("--help", "display usage information");
  if (!def.commands.empty()) {
    out += "\nCommands:\n";
    for (const auto& c : def.commands) out += line_group(c.name, c.description);
  }
  return out;
}

}  // namespace lum::cli::table
