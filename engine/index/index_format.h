// index_format.h - the byte layout of an index file, written once here and
// parsed nowhere else.
//
// The file is a sequence of 512-byte blocks; block n lies at n x 512. Block 0
// is the header, every other block a tree node or a free block. Numbers are
// little-endian, except the two-byte enumerator that ends a key of a
// non-unique index, which is stored most significant byte first.
//
// Header (block 0); bytes 0x000-0x017 change while the index is in use and
// are the only ones rewritten after creation:
//   0x000  1    signature 0x14
//   0x001  2    root node (0 while the index holds no key)
//   0x003  3    key count, 24-bit (low word at 0x003, high byte at 0x005)
//   0x006  2    free list head (0 = empty)
//   0x008  2    next block: lowest block number never used (1 at creation)
//   0x00A  1    key length L, 1 to 64, enumerator included
//   0x00B  1    keys per node K = 509 / (L + 5)
//   0x00C  2    code page of the collate table (0 = none)
//   0x00E  2    country code of the collate table (0 = none)
//   0x010  6    reserved, zero
//   0x016  2    key flags
//   0x018  137  key expression, upper-cased 7-bit text, NUL-terminated
//   0x0A1  1    part count, 1 to 16
//   0x0A2  64   key parts, 16 slots of 4 bytes (KeyPart)
//   0x0E2  28   reserved, zero
//   0x0FE  2    collate size: 256 with a table, else 0
//   0x100  256  collate table: weight of each character code
//
// KeyPart (4 bytes): type letter (+0x80 for a 'C' field inside UPPER), key
// bytes produced, offset of the first source byte counted after the tag byte.
// An integer key has one part; byte 0x0A6 then holds its field's width.
//
// Node: count n (1 byte), child 0 (2 bytes), then n entries of L + 5 bytes:
// key (L), record number (3, 24-bit), child to the right (2). Bytes after the
// last entry are zero when written by a store, delete or free.
//
// Free block: link to the next free block (2 bytes), 510 zero bytes.
#ifndef ENGINE_INDEX_INDEX_FORMAT_H
#define ENGINE_INDEX_INDEX_FORMAT_H

#include <cstdint>
#include <cstring>

#include "engine/core/byte_order.h"

namespace engine::ix {

inline constexpr uint32_t kBlockSize = 512;
inline constexpr uint8_t kSignature = 0x14;
inline constexpr uint32_t kMaxKeyLength = 64;
inline constexpr uint32_t kMaxDepth = 10;  // ancestors the path can hold
inline constexpr uint32_t kMaxParts = 16;
inline constexpr uint32_t kMaxExpression = 135;
inline constexpr uint16_t kLastBlockNumber =
    65534;  // 65535 is never handed out
inline constexpr uint32_t kMaxKeyCount = 0xFFFFFF;
inline constexpr uint32_t kMaxRecordNumber = 0xFFFFFF;
inline constexpr uint32_t kDynamicHeaderBytes = 24;

// Header offsets.
inline constexpr uint32_t kSignatureOffset = 0x000;
inline constexpr uint32_t kRootOffset = 0x001;
inline constexpr uint32_t kKeyCountOffset = 0x003;
inline constexpr uint32_t kFreeHeadOffset = 0x006;
inline constexpr uint32_t kNextBlockOffset = 0x008;
inline constexpr uint32_t kKeyLengthOffset = 0x00A;
inline constexpr uint32_t kKeysPerNodeOffset = 0x00B;
inline constexpr uint32_t kCodePageOffset = 0x00C;
inline constexpr uint32_t kCountryOffset = 0x00E;
inline constexpr uint32_t kKeyFlagsOffset = 0x016;
inline constexpr uint32_t kExpressionOffset = 0x018;
inline constexpr uint32_t kExpressionSize = 137;
inline constexpr uint32_t kPartCountOffset = 0x0A1;
inline constexpr uint32_t kPartsOffset = 0x0A2;
inline constexpr uint32_t kPartSize = 4;
inline constexpr uint32_t kIntegerWidthOffset = 0x0A6;
inline constexpr uint32_t kCollateSizeOffset = 0x0FE;
inline constexpr uint32_t kCollateTableOffset = 0x100;

// Node offsets.
inline constexpr uint32_t kNodeCountOffset = 0;
inline constexpr uint32_t kNodeChild0Offset = 1;
inline constexpr uint32_t kNodeEntriesOffset = 3;
inline constexpr uint32_t kNodeCapacityBytes = 509;  // 512 - count - child 0

using le::Get16;
using le::Get24;
using le::Put16;
using le::Put24;

// Header fields.
inline uint16_t Root(const uint8_t* h) { return Get16(h + kRootOffset); }
inline void SetRoot(uint8_t* h, uint16_t v) { Put16(h + kRootOffset, v); }
inline uint32_t KeyCount(const uint8_t* h) {
  return Get24(h + kKeyCountOffset);
}
inline void SetKeyCount(uint8_t* h, uint32_t v) {
  Put24(h + kKeyCountOffset, v);
}
inline uint16_t FreeHead(const uint8_t* h) {
  return Get16(h + kFreeHeadOffset);
}
inline void SetFreeHead(uint8_t* h, uint16_t v) {
  Put16(h + kFreeHeadOffset, v);
}
inline uint16_t NextBlock(const uint8_t* h) {
  return Get16(h + kNextBlockOffset);
}
inline void SetNextBlock(uint8_t* h, uint16_t v) {
  Put16(h + kNextBlockOffset, v);
}
inline uint8_t KeyLength(const uint8_t* h) { return h[kKeyLengthOffset]; }
inline uint8_t KeysPerNode(const uint8_t* h) { return h[kKeysPerNodeOffset]; }
inline uint16_t CodePage(const uint8_t* h) {
  return Get16(h + kCodePageOffset);
}
inline uint16_t Country(const uint8_t* h) { return Get16(h + kCountryOffset); }
inline uint16_t KeyFlags(const uint8_t* h) {
  return Get16(h + kKeyFlagsOffset);
}
inline uint8_t PartCount(const uint8_t* h) { return h[kPartCountOffset]; }
inline const uint8_t* Part(const uint8_t* h, uint32_t i) {
  return h + kPartsOffset + i * kPartSize;
}
inline uint16_t CollateSize(const uint8_t* h) {
  return Get16(h + kCollateSizeOffset);
}
inline const uint8_t* CollateTable(const uint8_t* h) {
  return h + kCollateTableOffset;
}

// Capacity of a node for key length L.
inline constexpr uint8_t CapacityFor(uint32_t key_length) {
  return static_cast<uint8_t>(kNodeCapacityBytes / (key_length + 5));
}

// Node fields; L is the key length.
inline constexpr uint32_t EntrySize(uint32_t L) { return L + 5; }
inline constexpr uint32_t EntryOffset(uint32_t L, uint32_t i) {
  return kNodeEntriesOffset + i * EntrySize(L);
}
inline uint8_t EntryCount(const uint8_t* node) {
  return node[kNodeCountOffset];
}
// Child i: the subtree left of entry i (i = n: right of the last entry).
inline uint16_t Child(const uint8_t* node, uint32_t L, uint32_t i) {
  return Get16(node + EntryOffset(L, i) - 2);
}
inline void SetChild(uint8_t* node, uint32_t L, uint32_t i, uint16_t v) {
  Put16(node + EntryOffset(L, i) - 2, v);
}
inline const uint8_t* EntryKey(const uint8_t* node, uint32_t L, uint32_t i) {
  return node + EntryOffset(L, i);
}
// The record number is followed by the entry's right child, so its three
// bytes are read as one word of four.
inline uint32_t EntryRecord(const uint8_t* node, uint32_t L, uint32_t i) {
  const uint8_t* p = node + EntryOffset(L, i) + L;
  return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24) &
         0xFFFFFFu;
}

// Copies a key of L bytes (1 to 64), or an item of a key and its record
// number (up to 67), between places that do not overlap, in whole words and
// without a call: the walks copy one per step, the rebuild one per item.
inline void CopyKey(void* to, const void* from, uint32_t L) {
  auto* d = static_cast<uint8_t*>(to);
  const auto* s = static_cast<const uint8_t*>(from);
  if (L >= 8) {
    uint64_t w;
    for (uint32_t i = 0; i + 8 <= L; i += 8) {
      std::memcpy(&w, s + i, 8);
      std::memcpy(d + i, &w, 8);
    }
    std::memcpy(&w, s + L - 8, 8);
    std::memcpy(d + L - 8, &w, 8);
  } else if (L >= 4) {
    uint32_t head, tail;
    std::memcpy(&head, s, 4);
    std::memcpy(&tail, s + L - 4, 4);
    std::memcpy(d, &head, 4);
    std::memcpy(d + L - 4, &tail, 4);
  } else {
    for (uint32_t i = 0; i < L; ++i) d[i] = s[i];
  }
}

}  // namespace engine::ix

#endif  // ENGINE_INDEX_INDEX_FORMAT_H
