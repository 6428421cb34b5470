// commands.h - the tool's subcommands, each a function of its arguments
// (those after the subcommand's name) that returns the exit status:
// kSuccess, kFailure, or kUsage for arguments it cannot take. check has the
// index checker's statuses instead: 0 sound, 1 damaged, 2 unreadable.
//
// A command that writes makes every check it can before its first write,
// so that a refused command leaves the files as they were.
#ifndef TOOLS_LAIDB_COMMANDS_H
#define TOOLS_LAIDB_COMMANDS_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/laidb/engine_client.h"

namespace laidb {

using Args = std::vector<std::string>;

inline constexpr int kSuccess = 0;
inline constexpr int kFailure = 1;
inline constexpr int kUsage = 2;

int Info(const Args& args);
int Dump(const Args& args);
int Check(const Args& args);
int Reindex(const Args& args);
int Pack(const Args& args);
int Create(const Args& args);
int Import(const Args& args);
int MakeIndex(const Args& args);
int Repair(const Args& args);

// The arguments of a command: its file names and its options. Options are
// --name for a switch and --name VALUE or --name=VALUE for a value.
struct Parsed {
  std::vector<std::string> files;
  std::set<std::string> switches;
  std::map<std::string, std::string> values;
};
// false, with the problem on standard error, for an option the command does
// not know, a missing value, or fewer than least_files file names.
bool ParseArgs(const Args& args, const std::set<std::string>& switches,
               const std::set<std::string>& valued, size_t least_files,
               Parsed* parsed);

// "1 record", "3 records".
inline std::string Counted(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

struct CodePage;
// The code page for a data file's text: --encoding when given, else the one
// its language driver byte names, else cp437. Null, reported, for an
// encoding of unknown name.
const CodePage* ChoosePage(const Parsed& parsed, const std::string& file);

}  // namespace laidb

#endif  // TOOLS_LAIDB_COMMANDS_H
