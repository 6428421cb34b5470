// memory_blocks.h - the engine's memory blocks.
//
// Every piece of state the engine keeps between or within requests (file
// control blocks, work buffers) lives in a block from BlockAlloc: a
// zero-filled area of whole 16-byte paragraphs, fixed in place until
// BlockFree. At most 254 blocks exist at once; the table of them is part of
// the engine's global state.
#ifndef ENGINE_CORE_MEMORY_BLOCKS_H
#define ENGINE_CORE_MEMORY_BLOCKS_H

#include <cstdint>

#include "engine/core/status.h"

namespace engine {

inline constexpr uint16_t kMemoryBlockSlots = 254;
inline constexpr uint16_t kMaxBlockParagraphs =
    4094;                                            // byte count fits 16 bits
inline constexpr uint32_t kLargestFreeCap = 983040;  // 0xF0000

// One slot of the block table: the system's handle and the block's address.
struct MemoryBlockSlot {
  void* system_block;  // what the system handed out (paragraphs + 1)
  void* address;       // what the engine's caller uses
};

// Hands out a zero-filled block of paragraphs x 16 bytes in *block.
// Fails with 8 when no slot is free, the request exceeds 4,094 paragraphs or
// the system refuses; with 9 when the memory cannot be fixed in place. On
// failure *block is null and the table is unchanged.
[[nodiscard]] Status BlockAlloc(uint16_t paragraphs, void** block);

// Releases a block from BlockAlloc; 9 when block is not one of them.
[[nodiscard]] Status BlockFree(void* block);

// Bytes in the largest free block of system memory: at most 983,040, a
// multiple of 16.
uint32_t LargestFreeBlock();

// Paragraphs needed for bytes.
constexpr uint16_t ParagraphsFor(uint32_t bytes) {
  return static_cast<uint16_t>((bytes + 15) / 16);
}

}  // namespace engine

#endif  // ENGINE_CORE_MEMORY_BLOCKS_H
