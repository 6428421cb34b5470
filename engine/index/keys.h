// keys.h - what a key is made of and how two keys are ordered: key building
// from a record and the one comparison used everywhere a key is searched,
// stored, removed or sorted.
//
// Both read the index's definition from its header image (index_format.h):
// key length, flags, parts and collate table. An index header is outside
// input, so both require a header that CheckKeyDefinition accepted (every
// header the engine writes is); they then read and write nothing outside the
// record, the L key bytes and the header.
#ifndef ENGINE_INDEX_KEYS_H
#define ENGINE_INDEX_KEYS_H

#include <cstdint>

#include "engine/core/status.h"

namespace engine {

// Whether header describes keys that BuildKey and CompareKeys can handle for
// records of record_length bytes (tag byte included): key length 1 to 64
// (221 above 64), keys per node from 2 to 509 / (L + 5), 1 to 16 parts whose
// source bytes lie inside the record, and parts that produce exactly L bytes
// with the enumerator, enough for the comparison of the key's kind. 240 for
// any other fault.
[[nodiscard]] Status CheckKeyDefinition(const uint8_t* header,
                                        uint32_t record_length);

// Builds the key of record (data file layout, tag byte first) into key: L
// bytes, enumerator 0 when the index is not unique. Never fails.
void BuildKey(const uint8_t* header, const uint8_t* record, uint8_t* key);

// Negative, zero or positive as a sorts before, equal to or after b under the
// index's flags and collate table. The tree calls it with the stored key as a.
int CompareKeys(const uint8_t* header, const uint8_t* a, const uint8_t* b);

// The largest possible key: L bytes of 0xFF, with 0x7F as the integer's most
// significant byte in a signed integer index.
void LargestKey(const uint8_t* header, uint8_t* key);

}  // namespace engine

#endif  // ENGINE_INDEX_KEYS_H
