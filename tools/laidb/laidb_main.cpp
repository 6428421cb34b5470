// laidb - looks at, checks and changes data and index files through the
// engine's requests: info, dump, check, reindex, pack, index, create,
// import.
//
// Exit status: 0 on success, 1 when a command failed (check: a file is
// damaged), 2 on a usage error (check: a file could not be read).
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/laidb/commands.h"
#include "tools/laidb/engine_client.h"

#ifndef LAIDB_VERSION
// Stands in when the build defines no LAIDB_VERSION. A definition from outside must be a string
// literal too, since main prints it with %s.
#define LAIDB_VERSION "unknown"
#endif

namespace {

// One row of the command table. run gets only the arguments after the command's name, and what it
// returns becomes the exit status. usage begins with the command's name, without "laidb", which
// main puts before it.
struct Command {
  const char* name;
  int (*run)(const laidb::Args&);
  const char* usage;
  const char* summary;
};

// Both the dispatch in main and the help text read this table, so a new row makes a command
// reachable and listed, in row order. A summary broken over two lines indents the second by six
// spaces to line up with the format in Help.
constexpr Command kCommands[] = {
    {"info", laidb::Info, "info FILE...",
     "data file: header, fields, length check; index: key, flags, counts, "
     "depth"},
    {"dump", laidb::Dump, "dump DATA [--csv] [--deleted] [--encoding PAGE]",
     "the records as a table, or as CSV; text converted to UTF-8"},
    {"check", laidb::Check, "check FILE...",
     "check index and data files, each index against the data file named\n"
     "      with it (exit 0 sound, 1 damaged or out of date, 2 unreadable)"},
    {"reindex", laidb::Reindex, "reindex DATA INDEX...",
     "rebuild the indexes of a data file from its records"},
    {"pack", laidb::Pack, "pack DATA [INDEX...]",
     "remove the deleted records and rebuild the indexes named, as a whole"},
    {"index", laidb::MakeIndex,
     "index DATA INDEX --key EXPR [--unique] [--collated | --short | --long "
     "[--signed]]",
     "make a new index of the records by a key expression"},
    {"repair", laidb::Repair, "repair DATA",
     "cut what a program that stopped left after the records"},
    {"create", laidb::Create,
     "create DATA --fields \"NAME C 20, AGE N 3, ...\" [--id BYTE] "
     "[--encoding PAGE]",
     "make a new, empty data file"},
    {"import", laidb::Import, "import DATA FILE.csv [--encoding PAGE]",
     "append the rows of a CSV file (all of them or none)"},
};

void Help(FILE* out) {
  std::fprintf(out, "usage: laidb COMMAND ARGUMENTS...\n\ncommands:\n");
  for (const Command& c : kCommands)
    std::fprintf(out, "  %s\n      %s\n", c.usage, c.summary);
  std::fprintf(out,
               "\nPAGE is one of cp437, cp850, cp1252, latin1 (create: not "
               "latin1); by default\nthe data file's language driver byte "
               "chooses it, else cp437. CSV files are\nUTF-8, with a first "
               "line that names the fields.\n"
               "\nexit status: 0 done, 1 failed, 2 usage error; check: 0 "
               "sound, 1 damaged\nor out of date, 2 unreadable.\n");
}

}  // namespace

// Usage errors, help and the version are settled before a Session exists, so none of them starts
// one.
int main(int argc, char** argv) {
  if (argc < 2) {
    Help(stderr);
    return laidb::kUsage;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    Help(stdout);
    return laidb::kSuccess;
  }
  // The cast makes the argument fit %u whatever type the constant has.
  if (name == "--version") {
    std::printf("laidb %s (engine version %u)\n", LAIDB_VERSION,
                static_cast<unsigned>(ENGINE_VERSION));
    return laidb::kSuccess;
  }
  for (const Command& c : kCommands) {
    if (name != c.name) continue;
    // argc is at least 2 here, so the range is valid and may be empty: "laidb pack T.DBF T1.IX"
    // gives T.DBF and T1.IX.
    const laidb::Args args(argv + 2, argv + argc);
    // A help switch counts at any position, even after file names, and the command is then not
    // run.
    for (const std::string& a : args) {
      if (a == "--help" || a == "-h") {
        std::printf("usage: laidb %s\n%s\n", c.usage, c.summary);
        return laidb::kSuccess;
      }
    }
    // Declared before the call to run so that it outlives everything the command opens in its own
    // scope.
    laidb::Session session;
    if (!session.started()) return laidb::kFailure;
    return c.run(args);
  }
  std::fprintf(stderr,
               "laidb: unknown command '%s' (laidb --help lists them)\n",
               name.c_str());
  return laidb::kUsage;
}
