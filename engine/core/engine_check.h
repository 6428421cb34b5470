/*
 * engine_check.h - the index checker as a second public entry beside
 * EngineCall: it verifies every rule of an index file's format over the
 * whole tree and never changes the file.
 *
 * What is checked, in order, stopping at the first fault: the header (key
 * length, node capacity, flag bits, collate size, key parts, next block),
 * the root rule, every node reachable from the root (block numbers, entry
 * counts, record numbers, depth, no block reached twice), strict key order
 * over the whole walk, the key count, the free list, and that every block is
 * reachable, free, or the one emptied block a rebuild may leave per level.
 *
 * Caveats:
 *  - It opens the file by name, read-only and sharing with everyone; it
 *    needs no started engine and no open data file.
 *  - Like EngineCall it is not thread-safe.
 *
 * Usable from C and C++. Installed as <lairun/engine_check.h>.
 */
#ifndef ENGINE_CORE_ENGINE_CHECK_H
#define ENGINE_CORE_ENGINE_CHECK_H

#include <stdint.h>

#include "engine_call.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What the checker found; counts are those reached before a fault. */
typedef struct EngineCheckReport {
  uint32_t keys;       /* entries reached from the root */
  uint32_t nodes;      /* nodes reached from the root */
  uint32_t freeblocks; /* blocks on the free list */
  uint32_t leftovers;  /* unreferenced blocks with entry count 0 */
  uint32_t levels;     /* levels of the deepest path (0 for an empty tree) */
  uint16_t block;      /* the block where the fault lies (0: the header) */
  char fault[128];     /* the first fault, NUL-terminated; empty when sound */
} EngineCheckReport;

/* Status of the check of an index file: 0 when it is sound; ERR_DATA_ERROR
 * (23) with report->fault set when a rule fails; a system status (for
 * example ERR_FILE_NOT_FOUND) or ERR_NOT_ENOUGH_MEMORY when the check could
 * not run to its end. The report is always filled. */
ENGINE_API uint16_t EngineCheckIndex(const char* filename,
                                     EngineCheckReport* report);

#ifdef __cplusplus
}
#endif

#endif /* ENGINE_CORE_ENGINE_CHECK_H */
