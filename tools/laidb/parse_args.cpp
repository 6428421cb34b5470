// parse_args.cpp - ParseArgs: options and file names of a command.
#include <cstdio>

#include "tools/laidb/commands.h"

namespace laidb {

// Sorts a command's arguments in one pass into switches, options with a value and file names.
// Whatever is shorter than three characters or lacks the leading "--" is a file name, "-x" and
// "--" included. On failure a message has been printed and parsed may be partly filled.
bool ParseArgs(const Args& args, const std::set<std::string>& switches,
               const std::set<std::string>& valued, size_t least_files,
               Parsed* parsed) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() < 3 || a.compare(0, 2, "--") != 0) {
      parsed->files.push_back(a);
      continue;
    }
    const size_t equals = a.find('=');
    // For "--encoding=cp850" equals is 10, so 8 characters from position 2 give "encoding".
    const std::string name = a.substr(
        2, equals == std::string::npos ? std::string::npos : equals - 2);
    if (switches.count(name) && equals == std::string::npos) {
      parsed->switches.insert(name);
    } else if (valued.count(name)) {
      if (equals != std::string::npos) {
        parsed->values[name] = a.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        // Takes the next argument whatever it looks like and steps over it; a repeated option
        // keeps its last value.
        parsed->values[name] = args[++i];
      } else {
        std::fprintf(stderr, "laidb: --%s needs a value\n", name.c_str());
        return false;
      }
    } else {
      std::fprintf(stderr, "laidb: unknown option '%s'\n", a.c_str());
      return false;
    }
  }
  if (parsed->files.size() < least_files) {
    std::fprintf(stderr, "laidb: missing file name (laidb COMMAND --help)\n");
    return false;
  }
  return true;
}

}  // namespace laidb
