// dos_state.cpp - the layer's one state record and the handle look-up.
#include "platform/dos/dos_internal.h"

namespace dos::internal {

namespace {

LayerState Initial() {
  LayerState state{};
  state.sharing_retries = 3;
  state.sharing_delay = 1;
  return state;
}

}  // namespace

LayerState& Layer() {
  static LayerState state = Initial();
  return state;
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
