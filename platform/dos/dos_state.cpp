// dos_state.cpp - the layer's one state record, the handle look-up and the
// seam checks every call makes.
#include <signal.h>
#include <unistd.h>

#include "platform/dos/dos_internal.h"

namespace dos::internal {

constinit LayerState g_layer{};

// The kinds of call that change what a file holds, or which files exist.
bool ChangesFiles(Call kind) {
  switch (kind) {
    case Call::kCreate:
    case Call::kWrite:
    case Call::kDelete:
    case Call::kRename:
    case Call::kMakeDir:
    case Call::kReserve:
      return true;
    default:
      return false;
  }
}

HandleEntry* OpenEntry(uint16_t handle) {
  if (handle >= kHandleLimit) return nullptr;
  HandleEntry& entry = Layer().handles[handle];
  return entry.open ? &entry : nullptr;
}

}  // namespace dos::internal

namespace dos::internal {

Status SeamCall(Call kind) {
  SeamState& s = Layer().seams;
  const int k = static_cast<int>(kind);
  const uint32_t number = ++s.calls[k];
  if (ChangesFiles(kind) && ++s.changes == s.kill_at) {
    // A kill from outside at this instant: nothing of the call is done and
    // nothing the program holds is given back but what the system gives back.
    kill(getpid(), SIGKILL);
  }
  if (!s.armed) return 0;
  if (s.fail_at[k] == 0 || s.fail_at[k] != number) return 0;
  s.fail_at[k] = 0;
  return s.fail_status[k];
}

uint32_t SeamWriteKeep(uint32_t count) {
  SeamState& s = Layer().seams;
  if (!s.armed || s.short_write_at == 0) return count;
  if (s.short_write_at != s.calls[static_cast<int>(Call::kWrite)]) return count;
  s.short_write_at = 0;
  return s.short_write_keep < count ? s.short_write_keep : count;
}

}  // namespace dos::internal
