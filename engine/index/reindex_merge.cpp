// reindex_merge.cpp - phase 2 of the rebuild: the runs merged into the leaf
// level, written from block 1 in batches (reindex.h).
//
// The merge outputs, at each step, the smallest next item of all runs, the
// earliest run winning a tie. A loser tree over the runs, ordered by (item,
// run number), finds it with log2(runs) comparisons per item. Each run reads
// its items B at a time into its share of the merge buffer. When B would be
// small (many runs), consecutive runs are merged in groups first, so that
// every read stays large while the memory stays within the tier's budget.
#include <cstring>

#include "engine/core/engine_call.h"
#include "engine/core/file_services.h"
#include "engine/core/memory_blocks.h"
#include "engine/data/data_file.h"
#include "engine/index/index_format.h"
#include "engine/index/key_order.h"
#include "engine/index/keys.h"
#include "engine/index/reindex.h"

namespace engine {
namespace {

constexpr uint8_t kTempOpenMode = OPEN_READ_WRITE | SHARE_DENY_ALL;
constexpr uint32_t kPreviousItemArea = 256;
// Reads of fewer items than this per run are too small to be worth their
// system call: the runs are then merged in groups first.
constexpr uint32_t kGroupBelowItems = 64;

// Where one source of a merge stands: a sorted sequence of items lying back
// to back in the temporary file from item first.
struct Source {
  uint32_t first;   // item number in the temporary file
  uint32_t items;   // real items (padding is never taken)
  uint32_t taken;   // items output so far
  uint16_t loaded;  // items in the source's buffer
  uint16_t used;    // of those, items output
};

// One merge of count sources, each reading per_buffer items at a time into
// its share of the merge buffer.
struct Merge {
  RebuildRun* run;
  uint16_t temp;
  uint32_t count;
  uint32_t per_buffer;  // B
  uint8_t* buffers;     // source s's share starts at s x B x S
  Source* sources;
  const uint8_t** heads;  // source s's next item; null once it is exhausted
  uint16_t* losers;       // losers[0] is the winner
  uint64_t* tree;         // the same for a ranked order (below)
};

// Whether source a's next item comes out before source b's: the smaller
// key, or on equal keys the earlier source.
template <typename Order>
bool Before(const Merge& m, const Order& order, uint32_t a, uint32_t b) {
  const uint8_t* x = m.heads[a];
  const uint8_t* y = m.heads[b];
  if (x == nullptr) return false;
  if (y == nullptr) return true;
  const int d = order(x, y);
  if (d != 0) return d < 0;
  return a < b;
}

template <typename Order>
void BuildLoserTree(Merge& m, const Order& order) {
  const uint32_t k = m.count;
  uint16_t winners[2 * kRebuildMaxRuns];
  for (uint32_t s = 0; s < k; ++s) winners[k + s] = static_cast<uint16_t>(s);
  for (uint32_t p = k - 1; p >= 1; --p) {
    const uint16_t a = winners[2 * p];
    const uint16_t b = winners[2 * p + 1];
    const bool a_first = Before(m, order, a, b);
    winners[p] = a_first ? a : b;
    m.losers[p] = a_first ? b : a;
  }
  m.losers[0] = k == 1 ? 0 : winners[1];
}

// Source s has moved on: play its new item up from its leaf.
template <typename Order>
void Replay(Merge& m, const Order& order, uint32_t s) {
  const uint32_t k = m.count;
  uint16_t winner = static_cast<uint16_t>(s);
  for (uint32_t p = (s + k) / 2; p >= 1; p /= 2) {
    if (Before(m, order, m.losers[p], winner)) {
      const uint16_t beaten = winner;
      winner = m.losers[p];
      m.losers[p] = beaten;
    }
  }
  m.losers[0] = winner;
}

// Fills source s's buffer from where it stands; its head is the buffer's
// first item, or null when the source has no items left.
[[nodiscard]] Status Load(Merge& m, uint32_t s) {
  Source& c = m.sources[s];
  uint32_t count = c.items - c.taken;
  if (count > m.per_buffer) count = m.per_buffer;
  const uint32_t size = m.run->item_size;
  uint8_t* buffer = m.buffers + s * m.per_buffer * size;
  uint32_t got = 0;
  const Status status = FileReadViewAt(m.temp, (c.first + c.taken) * size,
                                       buffer, count * size, &got);
  if (status != kOk) return status;
  if (got < count * size) return ERR_SHORT_READ;
  c.loaded = static_cast<uint16_t>(count);
  c.used = 0;
  m.heads[s] = count != 0 ? buffer : nullptr;
  return kOk;
}

// Source s has given its head item: its next item becomes the head (null
// when it has none left), from the next buffer load when needed.
[[nodiscard]] inline Status Advance(Merge& m, uint32_t s) {
  Source& c = m.sources[s];
  ++c.used;
  ++c.taken;
  if (c.taken == c.items) {
    m.heads[s] = nullptr;
    return kOk;
  }
  if (c.used == c.loaded) return Load(m, s);
  m.heads[s] += m.run->item_size;
  return kOk;
}

// The tournament of a ranked order: each source plays as one number, its
// head's rank above its own number (so equal keys go to the earlier
// source), or all ones once it is exhausted, above every real one (ranks
// are below 2^48, source numbers below 2^16). The tree holds the losers'
// numbers, tree[0] the winner's; a replay is a minimum and a maximum per
// level.
constexpr uint64_t kExhausted = ~uint64_t{0};

template <typename Order>
uint64_t Player(const Merge& m, const Order& order, uint32_t s) {
  const uint8_t* head = m.heads[s];
  return head == nullptr ? kExhausted : order.Rank(head) << 16 | s;
}

template <typename Order>
void BuildRankedTree(Merge& m, const Order& order) {
  const uint32_t k = m.count;
  uint64_t winners[2 * kRebuildMaxRuns];
  for (uint32_t s = 0; s < k; ++s) winners[k + s] = Player(m, order, s);
  for (uint32_t p = k - 1; p >= 1; --p) {
    const uint64_t a = winners[2 * p];
    const uint64_t b = winners[2 * p + 1];
    winners[p] = a < b ? a : b;
    m.tree[p] = a < b ? b : a;
  }
  m.tree[0] = winners[1];
}

template <typename Order>
inline void ReplayRanked(Merge& m, const Order& order, uint32_t s) {
  const uint32_t k = m.count;
  uint64_t winner = Player(m, order, s);
  for (uint32_t p = (s + k) / 2; p >= 1; p /= 2) {
    const uint64_t other = m.tree[p];
    m.tree[p] = other < winner ? winner : other;
    winner = other < winner ? other : winner;
  }
  m.tree[0] = winner;
}

// Runs the merge to its end, handing every item to sink.Take(order, item).
template <typename Order, typename Sink>
[[nodiscard]] Status RunMerge(Merge& m, const Order& order, Sink& sink) {
  for (uint32_t s = 0; s < m.count; ++s) {
    m.sources[s].taken = 0;
    const Status status = Load(m, s);
    if (status != kOk) return status;
  }
  if constexpr (Order::kRanked) {
    BuildRankedTree(m, order);
    for (;;) {
      if (m.tree[0] == kExhausted) return kOk;
      const uint32_t s = static_cast<uint32_t>(m.tree[0] & 0xFFFF);
      Status status = sink.Take(order, m.heads[s]);
      if (status == kOk) status = Advance(m, s);
      if (status != kOk) return status;
      ReplayRanked(m, order, s);
    }
  } else {
    BuildLoserTree(m, order);
    for (;;) {
      const uint16_t s = m.losers[0];
      if (m.heads[s] == nullptr) return kOk;
      Status status = sink.Take(order, m.heads[s]);
      if (status == kOk) status = Advance(m, s);
      if (status != kOk) return status;
      Replay(m, order, s);
    }
  }
}

// Collects merged items and writes them to the temporary file from item
// first on, a buffer at a time.
struct TempSink {
  RebuildRun* run;
  uint16_t temp;
  uint8_t* buffer;
  uint32_t capacity;  // items
  uint32_t held = 0;
  uint32_t next;  // item number of the buffer's first item

  [[nodiscard]] Status Flush() {
    if (held == 0) return kOk;
    const uint32_t size = run->item_size;
    const Status status = FileWriteAt(temp, next * size, buffer, held * size);
    next += held;
    held = 0;
    return status;
  }
  template <typename Order>
  [[nodiscard]] Status Take(const Order&, const uint8_t* item) {
    std::memcpy(buffer + held * run->item_size, item, run->item_size);
    if (++held < capacity) return kOk;
    return Flush();
  }
};

// The leaf level: leaves filled in output order and written from block 1
// in batches.
struct LeafSink {
  RebuildRun* run;
  uint8_t* previous;  // the previous item output, as it came from its run
  bool has_previous = false;
  uint32_t duplicates = 0;  // equal keys in a row so far
  uint8_t* batch;           // leaves waiting to be written
  uint32_t leaves_in_batch = 0;
  uint32_t entries = 0;  // in the leaf being filled

  [[nodiscard]] Status WriteBatch();
  [[nodiscard]] Status CloseLeaf();
  template <typename Order>
  [[nodiscard]] Status Take(const Order& order, const uint8_t* item);
};

Status LeafSink::WriteBatch() {
  if (leaves_in_batch == 0) return kOk;
  Status status = EnterOverwrite(*run);
  if (status != kOk) return status;
  status =
      FileWrite(run->index->handle, batch, leaves_in_batch * ix::kBlockSize);
  std::memset(batch, 0, leaves_in_batch * ix::kBlockSize);
  leaves_in_batch = 0;
  return status;
}

// Closes the leaf being filled; writes the batch when it is full.
Status LeafSink::CloseLeaf() {
  uint8_t* leaf = batch + leaves_in_batch * ix::kBlockSize;
  leaf[ix::kNodeCountOffset] = static_cast<uint8_t>(entries);
  ix::Put16(leaf + ix::kNodeChild0Offset, 0);
  entries = 0;
  ++run->leaves;
  if (++leaves_in_batch < run->tier.leaves_per_batch) return kOk;
  return WriteBatch();
}

// Appends item to the leaf level, numbering equal keys of a non-unique
// index 0, 1, 2, ... in output order.
template <typename Order>
inline Status LeafSink::Take(const Order& order, const uint8_t* item) {
  const uint32_t L = run->key_length;
  uint8_t* leaf = batch + leaves_in_batch * ix::kBlockSize;
  uint8_t* entry = leaf + ix::EntryOffset(L, entries);
  ix::CopyKey(entry, item, run->item_size);
  if (has_previous && order(item, previous) == 0) {
    if ((ix::KeyFlags(run->index->header) & KEY_UNIQUE) != 0)
      return ERR_KEY_EXISTS;
    // A body has 65536 enumerators; one more would repeat a stored key.
    if (++duplicates > 0xFFFF) return ERR_KEY_EXISTS;
    entry[L - 2] = static_cast<uint8_t>(duplicates >> 8);
    entry[L - 1] = static_cast<uint8_t>(duplicates);
    // A key kind whose comparison does not read the enumerator (no type
    // bit: every key equals every other) cannot hold a second key, as a
    // store would find too.
    if (order(entry, item) == 0) return ERR_KEY_EXISTS;
  } else {
    duplicates = 0;
  }
  ix::CopyKey(previous, item, run->item_size);
  has_previous = true;
  if (++entries == run->keys_per_node) return CloseLeaf();
  return kOk;
}

// The leaf level straight from the records, which phase 1 found in strictly
// ascending key order (records_in_order): R records at a time into buffer
// (the merge buffer, which holds a record read), each item built as phase 1
// built it. A key not above the one before it (the data file was changed
// since phase 1) stops the rebuild with 23.
template <typename Order>
[[nodiscard]] Status TakeRecords(RebuildRun& run, const Order& order,
                                 uint8_t* buffer, LeafSink& leaves) {
  const uint8_t* header = run.index->header;
  const uint32_t record_length = RecordLength(*run.data);
  uint8_t item[ix::kMaxKeyLength + 3];
  for (uint32_t done = 0; done < run.records;) {
    uint32_t now = run.records - done;
    if (now > run.records_per_read) now = run.records_per_read;
    const uint64_t offset =
        HeaderLength(*run.data) + uint64_t{done} * record_length;
    const uint32_t bytes = now * record_length;
    uint32_t got = 0;
    Status status = FileReadViewAt(
        run.data->handle, static_cast<uint32_t>(offset), buffer, bytes, &got);
    if (status != kOk) return status;
    if (got < bytes) return ERR_SHORT_READ;
    for (uint32_t i = 0; i < now; ++i) {
      BuildKey(header, buffer + i * record_length, item);
      ix::Put24(item + run.key_length, done + i + 1);
      if (leaves.has_previous && order(leaves.previous, item) >= 0)
        return ERR_DATA_ERROR;
      status = leaves.Take(order, item);
      if (status != kOk) return status;
    }
    done += now;
  }
  return kOk;
}

// Whether every run's keys lie wholly below the next run's: the last item
// of each run compares below the first of the next. The runs then follow
// each other in the file as one sorted sequence (only the last run is short
// and its padding lies after it), and the merge outputs them in file order.
[[nodiscard]] Status RunsInOrder(const Merge& m, uint8_t* scratch,
                                 bool* ordered) {
  const RebuildRun& run = *m.run;
  const uint32_t size = run.item_size;
  *ordered = false;
  for (uint32_t r = 0; r + 1 < run.runs; ++r) {
    const Source& next = m.sources[r + 1];
    uint32_t got = 0;
    // The last item of run r and the first of run r + 1 lie side by side:
    // run r is full.
    const Status status = FileReadViewAt(m.temp, (next.first - 1) * size,
                                         scratch, 2 * size, &got);
    if (status != kOk) return status;
    if (got < 2 * size) return ERR_SHORT_READ;
    if (CompareKeys(run.index->header, scratch, scratch + size) >= 0)
      return kOk;
  }
  *ordered = true;
  return kOk;
}

// Items per source buffer for a merge of count sources.
uint32_t PerBuffer(const RebuildRun& run, uint32_t count, uint32_t longest) {
  uint32_t per_buffer = run.tier.merge_bytes / count / run.item_size;
  if (per_buffer > longest) per_buffer = longest;
  return per_buffer;
}

// When the runs are too many for large reads, consecutive runs are first
// merged in groups into longer sorted sequences appended to the temporary
// file, using the leaf batch buffer (idle until the leaves) for output.
// Merging consecutive runs with ties to the earlier one, then the groups
// with ties to the earlier group, outputs exactly what one merge of all runs
// would. On return, m's sources are the groups.
[[nodiscard]] Status MergeGroups(Merge& m, uint8_t* out_buffer,
                                 uint32_t out_bytes) {
  RebuildRun& run = *m.run;
  uint32_t group = 1;
  while (group * group < run.runs) ++group;
  const uint32_t groups = (run.runs + group - 1) / group;
  TempSink sink;
  sink.run = &run;
  sink.temp = m.temp;
  sink.buffer = out_buffer;
  sink.capacity = out_bytes / run.item_size;
  sink.next = run.runs * run.items_per_run;  // after the runs and padding
  Source* all = m.sources;
  for (uint32_t g = 0; g < groups; ++g) {
    const uint32_t first = g * group;
    uint32_t count = run.runs - first;
    if (count > group) count = group;
    Merge part = m;
    part.sources = all + first;
    part.heads = m.heads + first;
    part.count = count;
    part.per_buffer = PerBuffer(run, count, run.items_per_run);
    const uint32_t start = sink.next;
    Status status = VisitKeyOrder(run.index->header, [&](auto order) {
      return RunMerge(part, order, sink);
    });
    if (status == kOk) status = sink.Flush();
    if (status != kOk) return status;
    // The group becomes one source.
    uint32_t items = 0;
    for (uint32_t s = 0; s < count; ++s) items += all[first + s].items;
    all[g] = Source{start, items, 0, 0, 0};
  }
  m.count = groups;
  uint32_t longest = 0;
  for (uint32_t g = 0; g < groups; ++g)
    if (all[g].items > longest) longest = all[g].items;
  m.per_buffer = PerBuffer(run, groups, longest);
  return kOk;
}

}  // namespace

Status MergeToLeaves(RebuildRun& run) {
  RebuildBlock batch, buffers, table, previous;
  const uint32_t batch_bytes = run.tier.leaves_per_batch * ix::kBlockSize;
  // Per run: its place, its head, its player in either tournament.
  const uint32_t per_run = sizeof(Source) + sizeof(const uint8_t*) +
                           sizeof(uint64_t) + sizeof(uint16_t);
  const uint32_t table_bytes = run.runs * per_run;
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
  m.count = run.runs;
  m.per_buffer = PerBuffer(run, run.runs, run.items_per_run);
  if (m.per_buffer == 0) return ERR_NOT_ENOUGH_MEMORY;
  m.buffers = buffers.bytes();
  m.sources = reinterpret_cast<Source*>(table.bytes());
  uint8_t* table_at = table.bytes() + run.runs * sizeof(Source);
  m.heads = reinterpret_cast<const uint8_t**>(table_at);
  table_at += run.runs * sizeof(const uint8_t*);
  m.tree = reinterpret_cast<uint64_t*>(table_at);
  table_at += run.runs * sizeof(uint64_t);
  m.losers = reinterpret_cast<uint16_t*>(table_at);
  for (uint32_t r = 0; r < run.runs; ++r) {
    const uint32_t first = r * run.items_per_run;
    uint32_t items = run.records - first;
    if (items > run.items_per_run) items = run.items_per_run;
    m.sources[r] = Source{first, items, 0, 0, 0};
  }

  // Records in order leave the temporary file empty and unused.
  const bool from_file = !run.records_in_order;
  if (from_file) {
    status = FileOpen(run.temp_name, kTempOpenMode, &m.temp);
    if (status != kOk) return status;
    bool ordered = false;
    status = RunsInOrder(m, previous.bytes(), &ordered);
    if (status == kOk && ordered) {
      m.count = 1;
      m.sources[0] = Source{0, run.records, 0, 0, 0};
      m.per_buffer = PerBuffer(run, 1, run.records);
    } else if (status == kOk && m.per_buffer < kGroupBelowItems &&
               run.runs > 2) {
      status = MergeGroups(m, batch.bytes(), batch_bytes);
    }
  }
  uint32_t position = 0;
  if (status == kOk)
    status =
        FileSeek(run.index->handle, SEEK_FROM_START, ix::kBlockSize, &position);
  if (status == kOk) {
    std::memset(batch.bytes(), 0, batch_bytes);
    LeafSink leaves;
    leaves.run = &run;
    leaves.previous = previous.bytes();
    leaves.batch = batch.bytes();
    status = VisitKeyOrder(run.index->header, [&](auto order) {
      if (!from_file) return TakeRecords(run, order, buffers.bytes(), leaves);
      return RunMerge(m, order, leaves);
    });
    if (status == kOk && leaves.entries != 0) status = leaves.CloseLeaf();
    if (status == kOk) status = leaves.WriteBatch();
  }
  if (!from_file || FileClose(m.temp) == kOk) {
    const Status deleted = FileDelete(run.temp_name);
    if (deleted == kOk) run.temp_created = false;
  }
  return status;
}

}  // namespace engine
