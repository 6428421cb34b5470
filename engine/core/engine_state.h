// engine_state.h - the engine's one global state record.
//
// Owns: the started flag, the system version, the 256-slot open-file table,
// the hook switch and option words, the saved break vectors, the memory block
// table and the engine-wide work areas of the index machinery. Nothing else
// in the engine is global.
//
// Invariants:
//  - a slot of the open-file table is null or points at the control block of
//    a file the engine opened under that handle; the block begins with a
//    FileControlBlock whose kind says which kind of file it is;
//  - handles 255 and above never name an open file.
//
// Request 0 resets everything but the saved break vectors and the memory
// block table to the start values.
#ifndef ENGINE_CORE_ENGINE_STATE_H
#define ENGINE_CORE_ENGINE_STATE_H

#include <cstdint>

#include "engine/core/file_services.h"
#include "engine/core/memory_blocks.h"
#include "engine/core/status.h"
#include "engine/core/unit_journal.h"
#include "platform/dos/dos.h"

namespace engine {

inline constexpr uint16_t kOpenFileSlots = 256;

// Kind byte of a control block.
inline constexpr uint8_t kKindIndex = 0;
inline constexpr uint8_t kKindData = 1;
// An index that request 66 holds as unchanged; key requests on it give 228.
inline constexpr uint8_t kKindIndexUnchanged = 0x80;

// The first member of every control block (DataFileState, IndexState).
struct FileControlBlock {
  uint8_t kind;
  char filename[kMaxFileName + 1];  // NUL-terminated, at most 80 characters
};

// What the frame needs of a kind of file: the close of request 1 and the
// header flush of request 5.
struct FileKindOps {
  Status (*close)(uint16_t handle);         // writes a changed header, closes
  Status (*flush_header)(uint16_t handle);  // writes a changed header
};

// Each kind's layer defines its operations; the frame reaches a kind only
// through them. Data files (engine/data): close as request 12, flush as 15.
extern const FileKindOps kDataFileOps;
// Index files, marked ones included (engine/index): close as request 22,
// flush as 25.
extern const FileKindOps kIndexFileOps;

// Engine-wide scratch areas of the index machinery (one request at a time).
struct IndexWorkAreas {
  uint8_t work_node[512 + 69];  // a node plus one entry, before a split
  uint8_t work_entry[2 + 64 + 3 + 2];
};

struct EngineState {
  bool started;
  uint16_t system_version;
  FileControlBlock* open_files[kOpenFileSlots];
  bool hook;
  uint16_t option_a;
  uint16_t option_b;
  dos::Vector saved_break[2];  // indexed by dos::BreakKey
  MemoryBlockSlot memory_blocks[kMemoryBlockSlots];
  IndexWorkAreas index_work;
  // Indexes whose journal holds a change under way (index_journal.h), and
  // the index layer's routine that commits them: the dispatcher runs it at
  // the end of every request while one is listed.
  uint16_t live_journals[kOpenFileSlots];
  uint16_t live_journal_count;
  void (*commit_journals)();
  // The unit of the request under way across a data file and its indexes
  // (unit_journal.h).
  UnitState unit;
  // Off only in benchmarks that measure what crash safety costs: no journal,
  // no record count written as records are appended. Survives request 0.
  bool crash_safety_off;
  // The data layer's cut of reserved room is on the exit list (it is put
  // there once, at the first reservation). Survives request 0.
  bool room_cut_at_exit;
};

// The one instance.
EngineState& Engine();

// Start values of everything request 0 resets.
void ResetEngineState();

// The control block open under handle, or null (empty slot or handle > 255).
FileControlBlock* OpenFile(uint16_t handle);

// Enters block under handle (which must be below 255 and empty).
void EnterOpenFile(uint16_t handle, FileControlBlock* block);
// Empties the slot of handle.
void ClearOpenFile(uint16_t handle);

// What requests 13 and 23 report as the identifier of the state open under
// handle: one scheme for both kinds, so that it is unique among open handles.
inline uint16_t StateIdentifier(uint16_t handle) {
  return static_cast<uint16_t>(handle + 1);
}

// The operations of a kind byte (data, index or marked index).
const FileKindOps& KindOps(uint8_t kind);

// Runs the after-call hook when its switch is on (it has no effect).
void AfterCallHook();

}  // namespace engine

#endif  // ENGINE_CORE_ENGINE_STATE_H
