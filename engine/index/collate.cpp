// collate.cpp - collate table acquisition at index creation.
#include "engine/index/collate.h"

#include <cstring>

#include "engine/core/engine_call.h"
#include "platform/dos/dos.h"

namespace engine {
namespace {

// Settles the code page, country and weight table for a new index. The caller's table takes
// precedence over the system's, and has_table is set last, so it stays false on every earlier
// return.
constexpr uint8_t kCollatingTableId = 6;
constexpr uint16_t kTableEntries = 256;

}  // namespace

Status AcquireCollateTable(uint16_t codepage, uint16_t country,
                           const uint8_t* caller_table, CollateChoice* choice) {
  std::memset(choice, 0, sizeof *choice);
  choice->codepage = codepage;
  choice->country = country;
  // Zero is tested before the current-setting value, so 0 paired with 0xFFFF succeeds with no
  // table and no system call.
  if (codepage == 0 || country == 0) return kOk;

  if (codepage == kCurrentSetting || country == kCurrentSetting) {
    if (dos::CountryInfo(&choice->country, &choice->codepage) != 0) {
      return ERR_COUNTRY_INFO;
    }
  }
  if (caller_table != nullptr) {
    std::memcpy(choice->table, caller_table, kTableEntries);
  } else {
    // Only the system's table needs enhanced mode; a caller's table is accepted without this
    // check.
    if (!dos::EnhancedMode()) return ERR_NEEDS_ENHANCED_MODE;
    dos::CollateAnswer answer{};
    if (dos::CollateTable(choice->country, choice->codepage, &answer) != 0) {
      return ERR_COLLATE_TABLE_CALL;
    }
    if (answer.info_id != kCollatingTableId) return ERR_COLLATE_TABLE_ID;
    if (answer.size != kTableEntries) return ERR_COLLATE_TABLE_SIZE;
    std::memcpy(choice->table, answer.table, kTableEntries);
  }
  choice->has_table = true;
  return kOk;
}

}  // namespace engine
