// keys.cpp - key building, the one key comparison and the largest key.
//
// CompareKeys compares one pair through the order of the key's kind
// (key_order.h); loops over many keys take that order once instead.
#include "engine/index/keys.h"

#include <cstring>

#include "engine/core/engine_call.h"
#include "engine/index/index_format.h"
#include "engine/index/key_order.h"

namespace engine {
namespace {

constexpr uint8_t kUpperCharacter = 'C' + 0x80;
using key_order::kEnumeratorBytes;

bool IsUnique(uint16_t flags) { return (flags & KEY_UNIQUE) != 0; }
bool IsInteger(uint16_t flags) {
  return (flags & (KEY_SHORT_INT | KEY_LONG_INT)) != 0;
}
// Bytes an integer key's number takes: KEY_SHORT_INT wins over KEY_LONG_INT.
uint32_t IntegerBytes(uint16_t flags) {
  return (flags & KEY_SHORT_INT) ? 2 : 4;
}

// Numeric text of width bytes to a number modulo 2^32: leading spaces, one
// sign, then decimal digits up to the first other character. Never fails.
uint32_t NumericValue(const uint8_t* text, uint32_t width) {
  uint32_t i = 0;
  while (i < width && text[i] == ' ') ++i;
  bool negative = false;
  if (i < width && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  uint32_t value = 0;
  while (i < width && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    ++i;
  }
  return negative ? 0u - value : value;
}

}  // namespace

void BuildKey(const uint8_t* header, const uint8_t* record, uint8_t* key) {
  const uint16_t flags = ix::KeyFlags(header);
  const bool integer = IsInteger(flags);
  const uint8_t parts = ix::PartCount(header);
  const uint8_t* fields = record + 1;  // past the tag byte
  uint8_t* out = key;
  for (uint32_t i = 0; i < parts; ++i) {
    const uint8_t* part = ix::Part(header, i);
    const uint8_t type = part[0];
    const uint32_t n = part[1];
    const uint8_t* src = fields + ix::Get16(part + 2);
    if (type == kUpperCharacter) {
      for (uint32_t j = 0; j < n; ++j) {
        uint8_t c = src[j];
        out[j] = (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 0x20) : c;
      }
      out += n;
    } else if (type == 'N' && integer) {
      uint32_t v = NumericValue(src, header[ix::kIntegerWidthOffset]);
      uint32_t bytes = IntegerBytes(flags);
      for (uint32_t j = 0; j < bytes; ++j)
        out[j] = static_cast<uint8_t>(v >> (8 * j));
      out += bytes;
    } else {
      std::memcpy(out, src, n);
      out += n;
    }
  }
  if (!IsUnique(flags)) {
    out[0] = 0;
    out[1] = 0;
  }
}

int CompareKeys(const uint8_t* header, const uint8_t* a, const uint8_t* b) {
  return VisitKeyOrder(header, [&](auto order) { return order(a, b); });
}

void LargestKey(const uint8_t* header, uint8_t* key) {
  const uint16_t flags = ix::KeyFlags(header);
  const uint32_t length = ix::KeyLength(header);
  std::memset(key, 0xFF, length);
  // KEY_SIGNED matters only where the comparison reads an integer.
  if ((flags & KEY_SIGNED) && !(flags & KEY_CHARACTER) && IsInteger(flags)) {
    const uint32_t high = IntegerBytes(flags) - 1;
    if (high < length) key[high] = 0x7F;
  }
}

Status CheckKeyDefinition(const uint8_t* header, uint32_t record_length) {
  const uint32_t length = ix::KeyLength(header);
  if (length > ix::kMaxKeyLength) return ERR_KEY_TOO_LONG;
  if (length == 0) return ERR_KEY_EXPRESSION;
  const uint32_t per_node = ix::KeysPerNode(header);
  if (per_node < 2 || per_node > ix::CapacityFor(length)) {
    return ERR_KEY_EXPRESSION;
  }
  const uint8_t parts = ix::PartCount(header);
  if (parts == 0 || parts > ix::kMaxParts) return ERR_KEY_EXPRESSION;

  const uint16_t flags = ix::KeyFlags(header);
  const bool integer = IsInteger(flags);
  const uint32_t fields = record_length == 0 ? 0 : record_length - 1;
  uint32_t produced = 0;
  for (uint32_t i = 0; i < parts; ++i) {
    const uint8_t* part = ix::Part(header, i);
    uint32_t read = part[1];
    if (part[0] == 'N' && integer) {
      read = header[ix::kIntegerWidthOffset];
      produced += IntegerBytes(flags);
    } else {
      produced += part[1];
    }
    if (ix::Get16(part + 2) + read > fields) return ERR_KEY_EXPRESSION;
  }
  const uint32_t enumerator = IsUnique(flags) ? 0 : kEnumeratorBytes;
  if (produced + enumerator != length) return ERR_KEY_EXPRESSION;

  // What the comparison of the key's kind reads must lie inside the key.
  uint32_t compared = enumerator;
  if (!(flags & KEY_CHARACTER) && integer) compared += IntegerBytes(flags);
  if (compared > length) return ERR_KEY_EXPRESSION;
  return kOk;
}

}  // namespace engine
