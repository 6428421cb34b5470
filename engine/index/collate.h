// collate.h - the collate table an index is created with.
//
// Runs once, at creation (requests 20 and 26), before any file exists: it
// decides whether character keys are ordered by byte value or through a
// 256-entry weight table, and which table is fixed into the file. The
// machine's own collating sequence comes from the DOS services (country
// information and the collating table request); an index keeps the table it
// was created with whatever the machine's setting later becomes.
#ifndef ENGINE_INDEX_COLLATE_H
#define ENGINE_INDEX_COLLATE_H

#include <cstdint>

#include "engine/core/status.h"

namespace engine {

// The code page or country value that asks for the current setting.
inline constexpr uint16_t kCurrentSetting = 0xFFFF;

struct CollateChoice {
  uint16_t codepage;  // as stored in the header
  uint16_t country;   // as stored in the header
  bool has_table;     // KEY_COLLATED, collate size 256
  uint8_t table[256];
};

// Chooses the table for codepage and country (0: no table; 0xFFFF: the
// current setting) and the caller's table (256 bytes, or null for the
// system's collating sequence). Fails with 250 when the current country
// cannot be learnt, 253 when the system's tables are out of reach (not 386
// enhanced mode), 249 when the system refuses the table, 248 when its answer
// is not a collating table and 251 when it does not hold 256 entries. On
// failure *choice is not to be used.
[[nodiscard]] Status AcquireCollateTable(uint16_t codepage, uint16_t country,
                                         const uint8_t* caller_table,
                                         CollateChoice* choice);

}  // namespace engine

#endif  // ENGINE_INDEX_COLLATE_H
