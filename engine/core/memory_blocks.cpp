// memory_blocks.cpp - BlockAlloc, BlockFree and LargestFreeBlock over the
// system's global memory, with the 254-slot table of the engine's state.
//
// A block of n paragraphs takes n + 1 paragraphs from the system, as the
// original allocation did; the caller sees the first n.
#include "engine/core/memory_blocks.h"

#include "engine/core/engine_state.h"
#include "platform/dos/dos.h"

namespace engine {

Status BlockAlloc(uint16_t paragraphs, void** block) {
  *block = nullptr;
  MemoryBlockSlot* free_slot = nullptr;
  for (MemoryBlockSlot& slot : Engine().memory_blocks) {
    if (slot.address == nullptr) {
      free_slot = &slot;
      break;
    }
  }
  if (free_slot == nullptr) return ERR_NOT_ENOUGH_MEMORY;
  if (paragraphs > kMaxBlockParagraphs) return ERR_NOT_ENOUGH_MEMORY;
  void* memory = nullptr;
  const Status status =
      dos::GlobalAlloc((static_cast<uint32_t>(paragraphs) + 1) * 16, &memory);
  if (status != kOk) return status;
  free_slot->system_block = memory;
  free_slot->address = memory;
  *block = memory;
  return kOk;
}

Status BlockFree(void* block) {
  if (block == nullptr) return ERR_INVALID_BLOCK;
  for (MemoryBlockSlot& slot : Engine().memory_blocks) {
    if (slot.address == block) {
      dos::GlobalFree(slot.system_block);
      slot = MemoryBlockSlot{};
      return kOk;
    }
  }
  return ERR_INVALID_BLOCK;
}

uint32_t LargestFreeBlock() {
  uint32_t bytes = dos::LargestFree();
  if (bytes > kLargestFreeCap) bytes = kLargestFreeCap;
  return bytes / 16 * 16;
}

}  // namespace engine
