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

// Whether header holds a key definition as create writes one, the rules
// that open and the index checker share: key length 1 to 64 (221 above 64),
// keys per node exactly 509 / (L + 5), key flags nonzero with known bits
// only, collate size 256 exactly when KEY_COLLATED is set, 1 to 16 parts, an
// integer key (KEY_SHORT_INT or KEY_LONG_INT) one part of its 2 or 4 bytes,
// and parts that produce exactly L bytes with the enumerator. 240 for any
// other fault, with *fault (when not null) saying which rule failed.
[[nodiscard]] Status CheckKeyLayout(const uint8_t* header, const char** fault);

// CheckKeyLayout, and every part's source bytes inside a record of
// record_length bytes (tag byte included): what BuildKey and CompareKeys
// need to stay inside the record and the key.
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
