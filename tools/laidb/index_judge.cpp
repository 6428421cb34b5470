// index_judge.cpp - the walk of index_judge.h.
#include "tools/laidb/index_judge.h"

#include <cstring>
#include <vector>

#include "engine/core/engine_call.h"

namespace laidb {
namespace {

// Closes a handle of the given kind when it goes.
struct Closer {
  uint16_t func;
  // 0xFFFF stands for "nothing opened", so a Closer whose open failed or was not reached sends no
  // close request.
  uint16_t handle = 0xFFFF;
  ~Closer() {
    if (handle == 0xFFFF) return;
    HandlePack close{};
    close.func = func;
    close.handle = handle;
    EngineCall(&close);
  }
};

std::string Number(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Each early return hands back either an engine status or a fault, and the handles opened so far
// are closed on the way out.
Judgement JudgeIndexAgainstData(const std::string& index,
                                const std::string& data) {
  Judgement j;
  // Destructors run in reverse order, so the index is closed before the data file it was opened
  // against.
  Closer data_closer{OP_CLOSE_DATA}, index_closer{OP_CLOSE_INDEX};
  OpenDataPack open{};
  open.func = OP_OPEN_DATA;
  open.filename = data.c_str();
  open.mode = OPEN_READ | SHARE_DENY_NONE;
  if (EngineCall(&open) != 0) return j.status = open.stat, j;
  data_closer.handle = open.handle;
  StatPack stat{};
  stat.data.func = OP_STAT_DATA;
  stat.data.handle = open.handle;
  if (EngineCall(&stat) != 0) return j.status = stat.header.stat, j;
  const uint32_t count = stat.data.reccount;
  std::vector<uint8_t> record(stat.data.reclength);
  OpenIndexPack ix{};
  ix.func = OP_OPEN_INDEX;
  ix.filename = index.c_str();
  ix.mode = OPEN_READ | SHARE_DENY_NONE;
  ix.datahandle = open.handle;
  if (EngineCall(&ix) != 0) return j.status = ix.stat, j;
  index_closer.handle = ix.handle;
  StatPack istat{};
  istat.index.func = OP_STAT_INDEX;
  istat.index.handle = ix.handle;
  if (EngineCall(&istat) != 0) return j.status = istat.header.stat, j;
  const uint32_t keys = istat.index.keycount;
  const uint16_t length = istat.index.keylength;
  // A non-unique key ends in the two-byte number that tells equal keys apart, which the record
  // does not hold. It is left out of the comparison: of a 32-byte key, 30 bytes are compared.
  const uint16_t body = istat.index.keyflags & KEY_UNIQUE ? length : length - 2;
  // The walk below cannot notice a record that has no key: with 10 records and 9 keys, all 9 may
  // match. Only this comparison finds that.
  if (keys != count) {
    j.fault = Number(keys, "key", "keys") + " over " +
              Number(count, "record", "records") +
              " (an index holds a key for every record, deleted ones too)";
    return j;
  }
  // Records are numbered from 1, so slot 0 stays unused and recno can index directly.
  std::vector<bool> named(size_t{count} + 1, false);
  uint8_t stored[64], built[64];
  AccessPack walk{};
  walk.handle = ix.handle;
  walk.keybuffer = stored;
  for (uint16_t func = OP_FIRST_KEY;; func = OP_NEXT_KEY) {
    walk.func = func;
    if (EngineCall(&walk) != 0) {
      // Running off the end and finding no key at all both end the walk normally; an empty index
      // over an empty data file is in step.
      if (walk.stat == ERR_END_OF_INDEX || walk.stat == ERR_INDEX_EMPTY) break;
      return j.status = walk.stat, j;
    }
    const uint32_t recno = walk.recno;
    if (recno == 0 || recno > count) {
      j.fault = "a key names record " + std::to_string(recno) + " of " +
                Number(count, "record", "records");
      return j;
    }
    if (named[recno]) {
      j.fault = "record " + std::to_string(recno) + " is named by two keys";
      return j;
    }
    named[recno] = true;
    AccessPack get{};
    get.func = OP_GET_RECORD;
    get.handle = open.handle;
    get.recno = recno;
    get.recbuffer = record.data();
    if (EngineCall(&get) != 0) return j.status = get.stat, j;
    // The engine builds the key through the index's own handle, from the record just read.
    AccessPack build{};
    build.func = OP_BUILD_KEY;
    build.handle = ix.handle;
    build.recbuffer = record.data();
    build.keybuffer = built;
    if (EngineCall(&build) != 0) return j.status = build.stat, j;
    if (std::memcmp(stored, built, body) != 0) {
      j.fault = "the key stored for record " + std::to_string(recno) +
                " is not the key the record holds";
      return j;
    }
  }
  return j;
}

}  // namespace laidb
