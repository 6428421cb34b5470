// index_check_entry.cpp - EngineCheckIndex: the checker of index_check.h
// offered to callers of the library, its report copied field by field into
// the public record.
#include <cstring>

#include "engine/core/engine_check.h"
#include "engine/index/index_check.h"

extern "C" uint16_t EngineCheckIndex(const char* filename,
                                     EngineCheckReport* report) {
  engine::IndexCheckReport found{};
  const engine::Status status = filename == nullptr
                                    ? engine::Status{ERR_FILE_NOT_FOUND}
                                    : engine::CheckIndexFile(filename, &found);
  if (report != nullptr) {
    report->keys = found.keys;
    report->nodes = found.nodes;
    report->freeblocks = found.free_blocks;
    report->leftovers = found.leftovers;
    report->levels = found.levels;
    report->block = found.block;
    static_assert(sizeof report->fault == sizeof found.fault);
    std::memcpy(report->fault, found.fault, sizeof report->fault);
  }
  return status;
}
