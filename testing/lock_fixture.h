// lock_fixture.h - what the lock tests share: one data file with a
// unique and a non-unique index over it, opened as a "program" would open it,
// and the requests the lock tests make, each returning its result.
//
// The helpers never assert, so a forked child can use them and report
// through its exit code; the tests assert on what they return.
#ifndef TESTING_LOCK_FIXTURE_H
#define TESTING_LOCK_FIXTURE_H

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/engine_call.h"
#include "testing/engine_files.h"
#include "testing/engine_fixture.h"

namespace lock_testing {

using Bytes = std::vector<uint8_t>;
using testing_support::Call;

inline constexpr char kDataName[] = "SHARED.DBF";
inline constexpr char kUniqueName[] = "SHARED.IXU";
inline constexpr char kGroupName[] = "SHARED.IXG";
inline constexpr uint8_t kShared = OPEN_READ_WRITE | SHARE_DENY_NONE;

// Records: tag, ID (8 characters, unique key), GRP (2 characters, key of
// the non-unique index).
inline constexpr uint16_t kRecordLength = 11;
inline constexpr uint16_t kHeaderLength = 32 + 2 * 32 + 1;

inline FieldDescriptor Field(const char* name, uint8_t length) {
  return testing_support::Field(name, 'C', length);
}

inline Bytes Record(const std::string& id, const std::string& group) {
  Bytes r(kRecordLength, ' ');
  std::memcpy(r.data() + 1, id.data(), std::min<size_t>(id.size(), 8));
  std::memcpy(r.data() + 9, group.data(), std::min<size_t>(group.size(), 2));
  return r;
}

// The ID of record number n of writer w: unique over every writer.
inline std::string IdOf(uint32_t writer, uint32_t n) {
  char id[16];
  std::snprintf(id, sizeof id, "%02u%06u", writer % 100, n % 1000000);
  return id;
}

using testing_support::OnHandle;

// Creates the data file and both indexes, and leaves them closed.
inline uint16_t CreateFiles() {
  const FieldDescriptor fields[] = {Field("ID", 8), Field("GRP", 2)};
  if (const uint16_t s = testing_support::CreateDataFile(kDataName, fields, 2))
    return s;
  uint16_t data = 0;
  if (const uint16_t s =
          testing_support::OpenDataFile(kDataName, &data, kShared))
    return s;
  const struct {
    const char* name;
    const char* expression;
    uint16_t flags;
  } indexes[] = {{kUniqueName, "ID", KEY_CHARACTER | KEY_UNIQUE},
                 {kGroupName, "GRP", KEY_CHARACTER}};
  for (const auto& ix : indexes) {
    if (const uint16_t s = testing_support::CreateIndexFile(
            ix.name, ix.expression, data, ix.flags))
      return s;
  }
  return OnHandle(OP_CLOSE_DATA, data);
}

// One program's view of the files: its handles and a chain of two packs
// (unique index first) for the chained requests.
struct Program {
  uint16_t data = 0xFFFF;
  uint16_t unique = 0xFFFF;
  uint16_t group = 0xFFFF;
  std::array<AccessPack, 2> chain{};
  std::array<uint8_t, 64> keys[2]{};
  Bytes record = Bytes(kRecordLength, ' ');

  // Opens the data file and both indexes with mode; 0 or the first status.
  uint16_t Open(uint8_t mode = kShared) {
    uint16_t opened = 0;
    if (const uint16_t s =
            testing_support::OpenDataFile(kDataName, &opened, mode))
      return s;
    data = opened;
    uint16_t* handles[] = {&unique, &group};
    const char* names[] = {kUniqueName, kGroupName};
    for (int i = 0; i < 2; ++i) {
      if (const uint16_t s =
              testing_support::OpenIndexFile(names[i], data, &opened, mode))
        return s;
      *handles[i] = opened;
    }
    return 0;
  }

  // The chain unique -> group, every pack pointing at record and a key.
  AccessPack* Chain(uint32_t recno = 0) {
    const uint16_t handles[] = {unique, group};
    for (int i = 0; i < 2; ++i) {
      chain[i] = AccessPack{};
      chain[i].handle = handles[i];
      chain[i].recno = recno;
      chain[i].recbuffer = record.data();
      chain[i].keybuffer = keys[i].data();
      chain[i].nextpack = i == 0 ? &chain[1] : nullptr;
    }
    return &chain[0];
  }

  uint16_t Chained(uint16_t func) { return Call(*Chain(), func); }

  // Request 65 of record over both indexes.
  uint16_t Insert(const Bytes& contents) {
    record = contents;
    return Call(*Chain(), OP_INSERT);
  }

  uint16_t Close() {
    uint16_t first = 0;
    for (uint16_t h : {unique, group}) {
      if (h == 0xFFFF) continue;
      const uint16_t s = OnHandle(OP_CLOSE_INDEX, h);
      if (first == 0) first = s;
    }
    if (data != 0xFFFF) {
      const uint16_t s = OnHandle(OP_CLOSE_DATA, data);
      if (first == 0) first = s;
    }
    data = unique = group = 0xFFFF;
    return first;
  }
};

// Request 84 or 85 on one handle and record number.
inline uint16_t DataLock(uint16_t func, uint16_t handle, uint32_t recno) {
  AccessPack p{};
  p.handle = handle;
  p.recno = recno;
  return Call(p, func);
}

inline uint16_t SetRetries(uint16_t retries, uint16_t delay) {
  RetriesPack p{};
  p.setting = 1;
  p.retries = retries;
  p.delay = delay;
  return Call(p, OP_SET_RETRIES);
}

inline uint32_t RecordCountOf(uint16_t data) {
  StatPack p{};
  p.data.handle = data;
  return Call(p.data, OP_STAT_DATA) == 0 ? p.data.reccount : 0xFFFFFFFF;
}

inline uint32_t KeyCountOf(uint16_t index) {
  StatPack p{};
  p.index.handle = index;
  return Call(p.index, OP_STAT_INDEX) == 0 ? p.index.keycount : 0xFFFFFFFF;
}

// Walks index from its first key to its last with requests 40 and 42.
struct Walk {
  uint16_t status = 0;  // 0 when the walk reached the end (202) or was empty
  uint32_t keys = 0;
  bool ordered = true;  // every key above the one before it, byte for byte
  std::vector<uint32_t> recnos;
};

inline Walk WalkIndex(uint16_t index, uint16_t key_length,
                      bool keep_recnos = false) {
  Walk walk;
  std::array<uint8_t, 64> key{}, previous{};
  AccessPack p{};
  p.handle = index;
  p.keybuffer = key.data();
  uint16_t status = Call(p, OP_FIRST_KEY);
  if (status == ERR_INDEX_EMPTY) return walk;
  while (status == 0) {
    if (walk.keys > 0 &&
        std::memcmp(previous.data(), key.data(), key_length) >= 0)
      walk.ordered = false;
    previous = key;
    ++walk.keys;
    if (keep_recnos) walk.recnos.push_back(+p.recno);
    status = Call(p, OP_NEXT_KEY);
  }
  walk.status = status == ERR_END_OF_INDEX ? 0 : status;
  return walk;
}

}  // namespace lock_testing

#endif  // TESTING_LOCK_FIXTURE_H
