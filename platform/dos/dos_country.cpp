// dos_country.cpp - the current country and code page, and the system's
// collating sequences.
//
// The country code and code page come from the environment variables
// COUNTRY and CODEPAGE (decimal; country 1 and code page 437 when absent or
// not a number in range). The collating tables of code pages 437 and 850 are
// built in: each character weighs as its upper-case, unaccented base letter,
// as the DOS tables of those code pages do; every other character weighs as
// itself. Any other code page is refused, whatever the country.
#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos_internal.h"

namespace dos {

using internal::Fail;
using internal::Layer;

namespace {

using Table = std::array<uint8_t, 256>;

constexpr uint16_t kDefaultCountry = 1;
constexpr uint16_t kDefaultCodepage = 437;
constexpr uint8_t kCollateInfoId = 6;

constexpr Table UpperAscii() {
  Table t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<uint8_t>(c);
  for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<uint8_t>(c - 'a' + 'A');
  return t;
}

// Code page 437: 0x80 to 0xA5 in order, then the few others.
constexpr Table Codepage437() {
  Table t = UpperAscii();
  constexpr char kHigh[] = "CUEAAAACEEEIIIAAEAAOOOUUYOU$$$$$AIOUNN";
  for (int i = 0; kHigh[i] != '\0'; ++i)
    t[0x80 + i] = static_cast<uint8_t>(kHigh[i]);
  t[0xA8] = '?';  // inverted question mark
  t[0xAD] = '!';  // inverted exclamation mark
  t[0xAE] = '"';  // left guillemet
  t[0xAF] = '"';  // right guillemet
  t[0xE1] = 'S';  // sharp s
  return t;
}

// Code page 850: its letters with accents (and the ligatures and variants
// that DOS files under a base letter) onto their base capitals.
constexpr Table Codepage850() {
  struct Letter {
    uint8_t code;
    char base;
  };
  constexpr Letter kLetters[] = {
      {0x80, 'C'}, {0x81, 'U'}, {0x82, 'E'}, {0x83, 'A'}, {0x84, 'A'},
      {0x85, 'A'}, {0x86, 'A'}, {0x87, 'C'}, {0x88, 'E'}, {0x89, 'E'},
      {0x8A, 'E'}, {0x8B, 'I'}, {0x8C, 'I'}, {0x8D, 'I'}, {0x8E, 'A'},
      {0x8F, 'A'}, {0x90, 'E'}, {0x91, 'A'}, {0x92, 'A'}, {0x93, 'O'},
      {0x94, 'O'}, {0x95, 'O'}, {0x96, 'U'}, {0x97, 'U'}, {0x98, 'Y'},
      {0x99, 'O'}, {0x9A, 'U'}, {0x9B, 'O'}, {0x9D, 'O'}, {0xA0, 'A'},
      {0xA1, 'I'}, {0xA2, 'O'}, {0xA3, 'U'}, {0xA4, 'N'}, {0xA5, 'N'},
      {0xB5, 'A'}, {0xB6, 'A'}, {0xB7, 'A'}, {0xC6, 'A'}, {0xC7, 'A'},
      {0xD0, 'D'}, {0xD1, 'D'}, {0xD2, 'E'}, {0xD3, 'E'}, {0xD4, 'E'},
      {0xD5, 'I'}, {0xD6, 'I'}, {0xD7, 'I'}, {0xD8, 'I'}, {0xDE, 'I'},
      {0xE0, 'O'}, {0xE1, 'S'}, {0xE2, 'O'}, {0xE3, 'O'}, {0xE4, 'O'},
      {0xE5, 'O'}, {0xE9, 'U'}, {0xEA, 'U'}, {0xEB, 'U'}, {0xEC, 'Y'},
      {0xED, 'Y'},
  };
  Table t = UpperAscii();
  for (const Letter& l : kLetters) t[l.code] = static_cast<uint8_t>(l.base);
  t[0xE7] = 0xE8;  // small thorn weighs as capital thorn
  return t;
}

constexpr Table kTable437 = Codepage437();
constexpr Table kTable850 = Codepage850();

uint16_t FromEnvironment(const char* name, uint16_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (*end != '\0' || value == 0 || value >= 0xFFFF) return fallback;
  return static_cast<uint16_t>(value);
}

}  // namespace

Status CountryInfo(uint16_t* country, uint16_t* codepage) {
  const internal::SeamState& s = Layer().seams;
  if (s.armed && s.fail_country != 0) return Fail(s.fail_country);
  if (s.armed && s.country_set) {
    *country = s.country;
    *codepage = s.codepage;
    return 0;
  }
  *country = FromEnvironment("COUNTRY", kDefaultCountry);
  *codepage = FromEnvironment("CODEPAGE", kDefaultCodepage);
  return 0;
}

bool EnhancedMode() {
  const internal::SeamState& s = Layer().seams;
  return !(s.armed && s.not_enhanced);
}

Status CollateTable(uint16_t /*country*/, uint16_t codepage,
                    CollateAnswer* answer) {
  const internal::SeamState& s = Layer().seams;
  if (s.armed && s.fail_collate != 0) return Fail(s.fail_collate);
  const Table* table = codepage == 437   ? &kTable437
                       : codepage == 850 ? &kTable850
                                         : nullptr;
  if (table == nullptr) return Fail(2);  // no such table in the country file
  answer->info_id = kCollateInfoId;
  answer->size = static_cast<uint16_t>(table->size());
  std::memcpy(answer->table, table->data(), table->size());
  if (s.armed && s.collate_shape_set) {
    answer->info_id = s.collate_info_id;
    answer->size = s.collate_size;
  }
  return 0;
}

}  // namespace dos
