// ixcheck - checks index files against every invariant of their format,
// through the library's checker entry EngineCheckIndex (engine_check.h).
//
// Usage: ixcheck FILE... [--data DATA]
// Prints one line per file: its counts when it is sound, else the block and
// the first fault found. With --data, a sound index is also judged against
// that data file: out of date when its keys are not those of the records.
// Exit status: 0 when every file is sound, 1 when one is damaged or out of
// date, 2 when one could not be read (or on a usage error).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/engine_call.h"
#include "engine/core/engine_check.h"
#include "tools/laidb/index_judge.h"

int main(int argc, char** argv) {
  std::vector<const char*> files;
  const char* data = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc)
      data = argv[++i];
    else
      files.push_back(argv[i]);
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: %s FILE... [--data DATA]\n", argv[0]);
    return 2;
  }
  InitPack init{};
  init.func = OP_INIT;
  if (data != nullptr && EngineCall(&init) != 0) {
    std::printf("engine: cannot start: %s\n", EngineStatusText(init.stat));
    return 2;
  }
  int result = 0;
  for (const char* file : files) {
    EngineCheckReport report{};
    const uint16_t status = EngineCheckIndex(file, &report);
    const laidb::Judgement judged =
        status == 0 && data != nullptr
            ? laidb::JudgeIndexAgainstData(file, data)
            : laidb::Judgement{};
    if (judged.status != 0) {
      std::printf("%s: cannot be judged against %s: %s (status %u)\n", file,
                  data, EngineStatusText(judged.status), judged.status);
      result = 2;
    } else if (!judged.fault.empty()) {
      std::printf("%s: out of date against %s: %s\n", file, data,
                  judged.fault.c_str());
      if (result == 0) result = 1;
    } else if (status == 0) {
      std::printf(
          "%s: sound: %u keys, %u nodes, %u levels, %u free blocks, %u "
          "leftover\n",
          file, report.keys, report.nodes, report.levels, report.freeblocks,
          report.leftovers);
    } else if (status == ERR_DATA_ERROR && report.fault[0] != 0) {
      std::printf("%s: damaged at block %u: %s\n", file, report.block,
                  report.fault);
      if (result == 0) result = 1;
    } else {
      std::printf("%s: cannot be checked: %s (status %u)\n", file,
                  EngineStatusText(status), status);
      result = 2;
    }
  }
  return result;
}
