// key_order.h - the order of one index's keys, resolved once from its
// header into a small comparison object of the key's kind, so that loops
// over many keys (the rebuild's sort and merge, the search within a node)
// compare without reading the flags again and with the comparison inlined.
//
// VisitKeyOrder(header, f) calls f with the comparison object of the
// header's kind; every object is called as order(a, b) and returns negative,
// zero or positive as a sorts before, equal to or after b. CompareKeys
// (keys.h) is VisitKeyOrder over one pair, so there is one definition of the
// order. The header must be one CheckKeyDefinition accepted.
//
// Kinds with kRanked also give each key a rank, order.Rank(key): a number
// below 2^48 that orders as the keys do (equal ranks for equal keys and only
// for them), so that a loop can compare plain numbers instead of keys.
#ifndef ENGINE_INDEX_KEY_ORDER_H
#define ENGINE_INDEX_KEY_ORDER_H

#include <cstdint>
#include <cstring>

#include "engine/core/engine_call.h"
#include "engine/index/index_format.h"

namespace engine {

namespace key_order {

inline constexpr uint32_t kEnumeratorBytes = 2;

template <typename T>
inline int Sign(T x, T y) {
  return (x > y) - (x < y);
}

// The enumerators of two non-unique keys, high byte first: byte order is
// numeric order.
inline int CompareEnumerators(const uint8_t* a, const uint8_t* b) {
  const int d = a[0] - b[0];
  return d != 0 ? d : a[1] - b[1];
}

// No type bit: every key equals every other.
struct NoOrder {
  static constexpr bool kRanked = true;
  int operator()(const uint8_t*, const uint8_t*) const { return 0; }
  uint64_t Rank(const uint8_t*) const { return 0; }
};

// Binary character keys: the L bytes as unsigned bytes.
struct ByteOrder {
  static constexpr bool kRanked = false;
  uint32_t length;
  int operator()(const uint8_t* a, const uint8_t* b) const {
    return std::memcmp(a, b, length);
  }
};

// Collated character keys: the body's bytes by their weights, then the
// enumerator of a non-unique index.
struct CollatedOrder {
  static constexpr bool kRanked = false;
  const uint8_t* table;
  uint32_t body;
  bool unique;
  int operator()(const uint8_t* a, const uint8_t* b) const {
    for (uint32_t i = 0; i < body; ++i) {
      const int d = table[a[i]] - table[b[i]];
      if (d != 0) return d;
    }
    if (unique) return 0;
    return CompareEnumerators(a + body, b + body);
  }
};

// Integer keys: a little-endian Number (uint16_t, int16_t, uint32_t or
// int32_t) at the key's start, then the enumerator after it when not Unique.
template <typename Number, bool Unique>
struct IntegerOrder {
  static constexpr bool kRanked = true;
  static uint32_t ReadBits(const uint8_t* p) {
    uint32_t v = ix::Get16(p);
    if constexpr (sizeof(Number) == 4) v |= uint32_t{ix::Get16(p + 2)} << 16;
    return v;
  }
  static Number Read(const uint8_t* p) {
    return static_cast<Number>(ReadBits(p));
  }
  int operator()(const uint8_t* a, const uint8_t* b) const {
    const int d = Sign(Read(a), Read(b));
    if (Unique || d != 0) return d;
    return CompareEnumerators(a + sizeof(Number), b + sizeof(Number));
  }
  // The number as unsigned, its sign bit flipped when signed, then the
  // enumerator.
  uint64_t Rank(const uint8_t* key) const {
    uint64_t rank = ReadBits(key);
    if constexpr (static_cast<Number>(-1) < 0)
      rank ^= uint64_t{1} << (8 * sizeof(Number) - 1);
    if constexpr (Unique) return rank;
    const uint8_t* e = key + sizeof(Number);
    return rank << 16 | uint64_t{e[0]} << 8 | e[1];
  }
};

template <typename Number, typename Visitor>
inline decltype(auto) VisitInteger(bool unique, Visitor&& visit) {
  if (unique) return visit(IntegerOrder<Number, true>{});
  return visit(IntegerOrder<Number, false>{});
}

}  // namespace key_order

// Calls visit with the comparison object of header's key kind and returns
// what it returns (every call must return the same type).
template <typename Visitor>
inline decltype(auto) VisitKeyOrder(const uint8_t* header, Visitor&& visit) {
  using namespace key_order;
  const uint16_t flags = ix::KeyFlags(header);
  const uint32_t length = ix::KeyLength(header);
  const bool unique = (flags & KEY_UNIQUE) != 0;
  const bool is_signed = (flags & KEY_SIGNED) != 0;
  if (flags & KEY_CHARACTER) {
    if (!(flags & KEY_COLLATED)) return visit(ByteOrder{length});
    const uint32_t body = unique ? length : length - kEnumeratorBytes;
    return visit(CollatedOrder{ix::CollateTable(header), body, unique});
  }
  // KEY_SHORT_INT wins over KEY_LONG_INT.
  if (flags & KEY_SHORT_INT) {
    if (is_signed) return VisitInteger<int16_t>(unique, visit);
    return VisitInteger<uint16_t>(unique, visit);
  }
  if (flags & KEY_LONG_INT) {
    if (is_signed) return VisitInteger<int32_t>(unique, visit);
    return VisitInteger<uint32_t>(unique, visit);
  }
  return visit(NoOrder{});
}

}  // namespace engine

#endif  // ENGINE_INDEX_KEY_ORDER_H
