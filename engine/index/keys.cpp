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
constexpr uint16_t kKnownKeyFlags = KEY_UNIQUE | KEY_CHARACTER | KEY_SHORT_INT |
                                    KEY_LONG_INT | KEY_COLLATED | KEY_SIGNED;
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

Status CheckKeyLayout(const uint8_t* header, const char** fault) {
  const char* ignored = nullptr;
  const char*& why = fault != nullptr ? *fault : ignored;
  const uint32_t length = ix::KeyLength(header);
  if (length < 1 || length > ix::kMaxKeyLength) {
    why = "key length is outside 1 to 64";
    return length == 0 ? ERR_KEY_EXPRESSION : ERR_KEY_TOO_LONG;
  }
  if (ix::KeysPerNode(header) != ix::CapacityFor(length)) {
    why = "keys per node is not 509 / (key length + 5)";
    return ERR_KEY_EXPRESSION;
  }
  const uint16_t flags = ix::KeyFlags(header);
  if (flags == 0 || (flags & ~kKnownKeyFlags) != 0) {
    why = "key flags are 0 or hold an unknown bit";
    return ERR_KEY_EXPRESSION;
  }
  if (ix::CollateSize(header) != ((flags & KEY_COLLATED) ? 256 : 0)) {
    why = "collate size does not match the key flags";
    return ERR_KEY_EXPRESSION;
  }
  const uint8_t parts = ix::PartCount(header);
  if (parts == 0 || parts > ix::kMaxParts) {
    why = "part count is outside 1 to 16";
    return ERR_KEY_EXPRESSION;
  }
  uint32_t produced = IsUnique(flags) ? 0 : kEnumeratorBytes;
  for (uint32_t i = 0; i < parts; ++i) produced += ix::Part(header, i)[1];
  if (produced != length) {
    why = "key parts produce more or fewer bytes than the key length";
    return ERR_KEY_EXPRESSION;
  }
  const bool integer = IsInteger(flags);
  // An integer key is one number: the comparison reads it, and the
  // enumerator right after it.
  if (integer &&
      (parts != 1 || ix::Part(header, 0)[1] != IntegerBytes(flags))) {
    why = "an integer key is not one part of 2 or 4 bytes";
    return ERR_KEY_EXPRESSION;
  }
  return kOk;
}

Status CheckKeyDefinition(const uint8_t* header, uint32_t record_length) {
  const Status status = CheckKeyLayout(header, nullptr);
  if (status != kOk) return status;
  const uint16_t flags = ix::KeyFlags(header);
  const uint32_t fields = record_length == 0 ? 0 : record_length - 1;
  for (uint32_t i = 0; i < ix::PartCount(header); ++i) {
    const uint8_t* part = ix::Part(header, i);
    uint32_t read = part[1];
    if (part[0] == 'N' && IsInteger(flags)) {
      read = header[ix::kIntegerWidthOffset];
    }
    if (ix::Get16(part + 2) + read > fields) return ERR_KEY_EXPRESSION;
  }
  return kOk;
}

}  // namespace engine
