// engine_state.cpp - the one instance of the engine's global state, the
// open-file table and the table of file kinds.
#include "engine/core/engine_state.h"

#include <cstring>

namespace engine {

EngineState& Engine() {
  static EngineState state{};
  return state;
}

void ResetEngineState() {
  EngineState& s = Engine();
  s.started = false;
  s.system_version = 0;
  std::memset(s.open_files, 0, sizeof s.open_files);
  s.hook = false;
  s.option_a = 0;
  s.option_b = 0xB000;
  std::memset(&s.index_work, 0, sizeof s.index_work);
  s.live_journal_count = 0;
  s.commit_journals = nullptr;
  s.unit.active = false;
  s.unit.live = false;
  s.unit.journal = nullptr;
  // saved_break, memory_blocks, crash_safety_off and room_cut_at_exit
  // survive a reset.
}

FileControlBlock* OpenFile(uint16_t handle) {
  if (handle >= kOpenFileSlots) return nullptr;
  return Engine().open_files[handle];
}

void EnterOpenFile(uint16_t handle, FileControlBlock* block) {
  Engine().open_files[handle] = block;
  Engine().unit.identity_known[handle] = false;
  ++Engine().unit.opens;
}

void ClearOpenFile(uint16_t handle) {
  if (handle >= kOpenFileSlots) return;
  Engine().open_files[handle] = nullptr;
  Engine().unit.identity_known[handle] = false;
  ++Engine().unit.opens;
}

const FileKindOps& KindOps(uint8_t kind) {
  return kind == kKindData ? kDataFileOps : kIndexFileOps;
}

void AfterCallHook() {
  if (!Engine().hook) return;
  // The hook has no effect in this system.
}

}  // namespace engine
