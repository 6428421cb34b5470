// reindex_merge.cpp - phase 2 of the rebuild: the runs merged into the leaf
// level, written from block 1 in batches (reindex.h).
//
// The merge outputs, at each step, the smallest next item of all runs, the
// earliest run winning a tie. A loser tree over the runs, ordered by (item,
// run number), finds it with log2(runs) comparisons per item. Each run reads
// its items B at a time into its share of the merge buffer.
#include <cstring>

#include "engine/core/engine_call.h"
#include "engine/core/file_services.h"
#include "engine/core/memory_blocks.h"
#include "engine/index/index_format.h"
#include "engine/index/keys.h"
#include "engine/index/reindex.h"

namespace engine {
namespace {

constexpr uint8_t kTempOpenMode = OPEN_READ_WRITE | SHARE_DENY_ALL;
constexpr uint32_t kPreviousItemArea = 256;

// Where one run stands.
struct RunCursor {
  uint32_t items;   // real items of the run (padding is never taken)
  uint32_t taken;   // items output so far
  uint16_t loaded;  // items in the run's buffer
  uint16_t used;    // of those, items output
};

struct Merge {
  RebuildRun* run;
  uint16_t temp;
  uint32_t per_buffer;  // B
  uint8_t* buffers;     // run r's share starts at r x B x S
  RunCursor* cursors;
  uint16_t* losers;   // losers[0] is the winner
  uint8_t* previous;  // the previous item output, as it came from its run
  bool has_previous;
  uint32_t duplicates;  // equal keys in a row so far
  uint8_t* batch;       // leaves waiting to be written
  uint32_t leaves_in_batch;
  uint32_t entries;  // in the leaf being filled
};

bool Exhausted(const Merge& m, uint32_t r) {
  return m.cursors[r].taken >= m.cursors[r].items;
}

const uint8_t* NextItem(const Merge& m, uint32_t r) {
  const uint32_t size = m.run->item_size;
  return m.buffers + (r * m.per_buffer + m.cursors[r].used) * size;
}

// Whether run a's next item comes out before run b's.
bool Before(const Merge& m, uint32_t a, uint32_t b) {
  if (Exhausted(m, a)) return false;
  if (Exhausted(m, b)) return true;
  const int order =
      CompareKeys(m.run->index->header, NextItem(m, a), NextItem(m, b));
  if (order != 0) return order < 0;
  return a < b;
}

void BuildLoserTree(Merge& m) {
  const uint32_t k = m.run->runs;
  uint16_t winners[2 * kRebuildMaxRuns];
  for (uint32_t r = 0; r < k; ++r) winners[k + r] = static_cast<uint16_t>(r);
  for (uint32_t p = k - 1; p >= 1; --p) {
    const uint16_t a = winners[2 * p];
    const uint16_t b = winners[2 * p + 1];
    const bool a_first = Before(m, a, b);
    winners[p] = a_first ? a : b;
    m.losers[p] = a_first ? b : a;
  }
  m.losers[0] = k == 1 ? 0 : winners[1];
}

// Run r has moved on: play its new item up from its leaf.
void Replay(Merge& m, uint32_t r) {
  const uint32_t k = m.run->runs;
  uint16_t winner = static_cast<uint16_t>(r);
  for (uint32_t p = (r + k) / 2; p >= 1; p /= 2) {
    if (Before(m, m.losers[p], winner)) {
      const uint16_t beaten = winner;
      winner = m.losers[p];
      m.losers[p] = beaten;
    }
  }
  m.losers[0] = winner;
}

[[nodiscard]] Status LoadRun(Merge& m, uint32_t r) {
  RunCursor& c = m.cursors[r];
  uint32_t count = c.items - c.taken;
  if (count > m.per_buffer) count = m.per_buffer;
  const uint32_t size = m.run->item_size;
  const uint32_t offset = (r * m.run->items_per_run + c.taken) * size;
  uint32_t got = 0;
  const Status status = FileReadAt(
      m.temp, offset, m.buffers + r * m.per_buffer * size, count * size, &got);
  if (status != kOk) return status;
  if (got < count * size) return ERR_SHORT_READ;
  c.loaded = static_cast<uint16_t>(count);
  c.used = 0;
  return kOk;
}

[[nodiscard]] Status WriteBatch(Merge& m) {
  if (m.leaves_in_batch == 0) return kOk;
  m.run->index_written = true;
  const Status status = FileWrite(m.run->index->handle, m.batch,
                                  m.leaves_in_batch * ix::kBlockSize);
  std::memset(m.batch, 0, m.leaves_in_batch * ix::kBlockSize);
  m.leaves_in_batch = 0;
  return status;
}

// Closes the leaf being filled; writes the batch when it is full.
[[nodiscard]] Status CloseLeaf(Merge& m) {
  uint8_t* leaf = m.batch + m.leaves_in_batch * ix::kBlockSize;
  leaf[ix::kNodeCountOffset] = static_cast<uint8_t>(m.entries);
  ix::Put16(leaf + ix::kNodeChild0Offset, 0);
  m.entries = 0;
  ++m.run->leaves;
  if (++m.leaves_in_batch < m.run->tier.leaves_per_batch) return kOk;
  return WriteBatch(m);
}

// Appends item to the leaf level, numbering equal keys of a non-unique
// index 0, 1, 2, ... in output order.
[[nodiscard]] Status Output(Merge& m, const uint8_t* item) {
  RebuildRun& run = *m.run;
  const uint8_t* header = run.index->header;
  const uint32_t L = run.key_length;
  uint8_t* leaf = m.batch + m.leaves_in_batch * ix::kBlockSize;
  uint8_t* entry = leaf + ix::EntryOffset(L, m.entries);
  std::memcpy(entry, item, run.item_size);
  if (m.has_previous && CompareKeys(header, item, m.previous) == 0) {
    if ((ix::KeyFlags(header) & KEY_UNIQUE) != 0) return ERR_KEY_EXISTS;
    // A body has 65536 enumerators; one more would repeat a stored key.
    if (++m.duplicates > 0xFFFF) return ERR_KEY_EXISTS;
    entry[L - 2] = static_cast<uint8_t>(m.duplicates >> 8);
    entry[L - 1] = static_cast<uint8_t>(m.duplicates);
  } else {
    m.duplicates = 0;
  }
  std::memcpy(m.previous, item, run.item_size);
  m.has_previous = true;
  if (++m.entries == run.keys_per_node) return CloseLeaf(m);
  return kOk;
}

[[nodiscard]] Status MergeRuns(Merge& m) {
  RebuildRun& run = *m.run;
  for (uint32_t r = 0; r < run.runs; ++r) {
    RunCursor& c = m.cursors[r];
    const uint32_t start = r * run.items_per_run;
    c.items = run.records - start;
    if (c.items > run.items_per_run) c.items = run.items_per_run;
    const Status status = LoadRun(m, r);
    if (status != kOk) return status;
  }
  uint32_t position = 0;
  Status status =
      FileSeek(run.index->handle, SEEK_FROM_START, ix::kBlockSize, &position);
  if (status != kOk) return status;
  BuildLoserTree(m);
  for (;;) {
    const uint16_t r = m.losers[0];
    if (Exhausted(m, r)) break;
    status = Output(m, NextItem(m, r));
    if (status != kOk) return status;
    RunCursor& c = m.cursors[r];
    ++c.used;
    ++c.taken;
    if (c.used == c.loaded && c.taken < c.items) {
      status = LoadRun(m, r);
      if (status != kOk) return status;
    }
    Replay(m, r);
  }
  if (m.entries != 0) {
    status = CloseLeaf(m);
    if (status != kOk) return status;
  }
  return WriteBatch(m);
}

}  // namespace

Status MergeToLeaves(RebuildRun& run) {
  RebuildBlock batch, buffers, table, previous;
  const uint32_t batch_bytes = run.tier.leaves_per_batch * ix::kBlockSize;
  const uint32_t table_bytes =
      run.runs * (sizeof(RunCursor) + sizeof(uint16_t));
  Status status = BlockAlloc(ParagraphsFor(batch_bytes), &batch.address);
  if (status == kOk)
    status = BlockAlloc(ParagraphsFor(run.tier.merge_bytes), &buffers.address);
  if (status == kOk)
    status = BlockAlloc(ParagraphsFor(table_bytes), &table.address);
  if (status == kOk)
    status = BlockAlloc(ParagraphsFor(kPreviousItemArea), &previous.address);
  if (status != kOk) return status;

  Merge m{};
  m.run = &run;
  m.per_buffer = run.tier.merge_bytes / run.runs / run.item_size;
  if (m.per_buffer > run.items_per_run) m.per_buffer = run.items_per_run;
  if (m.per_buffer == 0) return ERR_NOT_ENOUGH_MEMORY;
  m.buffers = buffers.bytes();
  m.cursors = reinterpret_cast<RunCursor*>(table.bytes());
  m.losers =
      reinterpret_cast<uint16_t*>(table.bytes() + run.runs * sizeof(RunCursor));
  m.previous = previous.bytes();
  m.batch = batch.bytes();

  status = FileOpen(run.temp_name, kTempOpenMode, &m.temp);
  if (status != kOk) return status;
  status = MergeRuns(m);
  if (FileClose(m.temp) == kOk) {
    const Status deleted = FileDelete(run.temp_name);
    if (deleted == kOk) run.temp_created = false;
  }
  return status;
}

}  // namespace engine
