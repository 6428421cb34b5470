// ixcheck - checks index files against every invariant of their format.
//
// Usage: ixcheck FILE...
// Prints one line per file: its counts when it is sound, else the block and
// the first fault found. Exit status: 0 when every file is sound, 1 when one
// is damaged, 2 when one could not be read (or on a usage error).
#include <cstdio>

#include "engine/index/index_check.h"
#include "engine/index/node_io.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
    return 2;
  }
  int result = 0;
  for (int i = 1; i < argc; ++i) {
    engine::IndexCheckReport report{};
    const engine::Status status = engine::CheckIndexFile(argv[i], &report);
    if (status == engine::kOk) {
      std::printf(
          "%s: sound: %u keys, %u nodes, %u levels, %u free blocks, %u "
          "leftover\n",
          argv[i], report.keys, report.nodes, report.levels, report.free_blocks,
          report.leftovers);
    } else if (status == engine::kDamagedIndex && report.fault[0] != 0) {
      std::printf("%s: damaged at block %u: %s\n", argv[i], report.block,
                  report.fault);
      if (result == 0) result = 1;
    } else {
      std::printf("%s: cannot be checked: %s (status %u)\n", argv[i],
                  EngineStatusText(status), status);
      result = 2;
    }
  }
  return result;
}
