// reindex_runs.cpp - phase 1 of the rebuild: the records read R at a time,
// their items sorted in runs of T and written whole to the temporary file
// (reindex.h).
#include <cstddef>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/engine_call.h"
#include "engine/core/file_services.h"
#include "engine/core/memory_blocks.h"
#include "engine/index/index_format.h"
#include "engine/index/key_order.h"
#include "engine/index/keys.h"
#include "engine/index/reindex.h"

namespace engine {
namespace {

constexpr uint8_t kTempOpenMode = OPEN_READ_WRITE | SHARE_DENY_ALL;

// Copies one item of size bytes between places that do not overlap: as two
// Words that may overlap (size from sizeof(Word) to 2 x sizeof(Word)), or
// with memcpy when Word is void.
template <typename Word>
inline void CopyItem(uint8_t* to, const uint8_t* from, uint32_t size) {
  if constexpr (std::is_void_v<Word>) {
    std::memcpy(to, from, size);
  } else {
    Word head, tail;
    std::memcpy(&head, from, sizeof(Word));
    std::memcpy(&tail, from + size - sizeof(Word), sizeof(Word));
    std::memcpy(to, &head, sizeof(Word));
    std::memcpy(to + size - sizeof(Word), &tail, sizeof(Word));
  }
}

// Items per piece sorted by insertion at the bottom of the merge sort.
constexpr uint32_t kInsertionItems = 8;

// Sorts the count items at items (size bytes each, copied as Words) stably
// by rank(item), with spare room for count / 2 items. A merge takes from
// the right half only on a strictly smaller rank, without a branch on the
// outcome.
template <typename Word, typename RankOf>
void MergeSortItems(uint8_t* items, uint32_t count, uint32_t size,
                    uint8_t* spare, const RankOf& rank) {
  if (count <= kInsertionItems) {
    uint8_t held[ix::kMaxKeyLength + 3];
    for (uint32_t i = 1; i < count; ++i) {
      uint8_t* at = items + i * size;
      const auto held_rank = rank(at);
      if (!(held_rank < rank(at - size))) continue;
      CopyItem<Word>(held, at, size);
      do {
        CopyItem<Word>(at, at - size, size);
        at -= size;
      } while (at != items && held_rank < rank(at - size));
      CopyItem<Word>(at, held, size);
    }
    return;
  }
  const uint32_t left = count / 2;
  uint8_t* right = items + left * size;
  MergeSortItems<Word>(items, left, size, spare, rank);
  MergeSortItems<Word>(right, count - left, size, spare, rank);
  if (!(rank(right) < rank(right - size))) return;  // already in order
  std::memcpy(spare, items, left * size);
  const uint8_t* a = spare;
  const uint8_t* const a_end = spare + left * size;
  const uint8_t* b = right;
  const uint8_t* const b_end = items + count * size;
  uint8_t* out = items;
  // out stays a whole item below b while a has items left. The choice is
  // made with masks: compilers turn a conditional here into a branch.
  while (a != a_end && b != b_end) {
    const ptrdiff_t take_b = -static_cast<ptrdiff_t>(rank(b) < rank(a));
    const ptrdiff_t step_b = take_b & static_cast<ptrdiff_t>(size);
    CopyItem<Word>(out, a + ((b - a) & take_b), size);
    out += size;
    a += static_cast<ptrdiff_t>(size) - step_b;
    b += step_b;
  }
  std::memcpy(out, a, static_cast<size_t>(a_end - a));
}

// MergeSortItems with the widest word copy that fits size.
template <typename RankOf>
void MergeSortBySize(uint8_t* items, uint32_t count, uint32_t size,
                     uint8_t* spare, const RankOf& rank) {
  if (size <= 8)
    return MergeSortItems<uint32_t>(items, count, size, spare, rank);
  if (size <= 16)
    return MergeSortItems<uint64_t>(items, count, size, spare, rank);
  MergeSortItems<void>(items, count, size, spare, rank);
}

template <typename Order>
bool StrictlyAscending(const Order& order, const uint8_t* items, uint32_t size,
                       uint32_t count) {
  for (uint32_t i = 2; i <= count; ++i)
    if (order(items + (i - 1) * size, items + i * size) >= 0) return false;
  return true;
}

// The engine's one quicksort of a run, over positions 1 to count of a
// sequence (taken by value: its fields stay in registers): the middle entry's
// value as the pivot, Hoare's two scans and exchanges, the smaller part done
// first. Sequence gives Pivot(k) (entry k's value as it is now), SkipBelow(i,
// pivot) (the first position from i whose entry is not below the pivot),
// SkipAbove(j, pivot) (the last from j down whose entry is not above it) and
// Exchange(i, j). Each comparison and exchange is the one the quicksort of the
// items themselves makes, so the order of equal keys is exactly that
// quicksort's. It decides the enumerators of a non-unique index.
template <typename Sequence>
void QuickSort(Sequence sequence, uint32_t count) {
  if (count < 2) return;
  struct Range {
    int32_t lo, hi;
  };
  Range pushed[40];  // the smaller part goes on first: about log2(count)
  uint32_t depth = 0;
  int32_t lo = 1;
  int32_t hi = static_cast<int32_t>(count);
  for (;;) {
    const auto pivot = sequence.Pivot((lo + hi) / 2);
    int32_t i = lo;
    int32_t j = hi;
    do {
      i = sequence.SkipBelow(i, pivot);
      j = sequence.SkipAbove(j, pivot);
      if (i <= j) {
        sequence.Exchange(i, j);
        ++i;
        --j;
      }
    } while (i <= j);
    // Differences as unsigned 16-bit numbers: -1 counts as the largest.
    if (static_cast<uint16_t>(j - lo) < static_cast<uint16_t>(hi - i)) {
      if (i < hi) pushed[depth++] = {i, hi};
      hi = j;
    } else {
      if (lo < j) pushed[depth++] = {lo, j};
      lo = i;
    }
    if (lo < hi) continue;
    if (depth == 0) return;
    --depth;
    lo = pushed[depth].lo;
    hi = pushed[depth].hi;
  }
}

// The sequence of slot numbers: slots[1] to slots[count] name the items in
// their order before the sort, and leave it naming them in key order. The
// pivot, a copy in the item quicksort, is the item itself here: the items
// do not move.
template <typename Order>
class SlotSequence {
 public:
  SlotSequence(const Order& order, const uint8_t* items, uint32_t size,
               uint16_t* slots)
      : order_(order), items_(items), size_(size), slots_(slots) {}
  const uint8_t* Pivot(int32_t k) const { return Item(k); }
  int32_t SkipBelow(int32_t i, const uint8_t* pivot) const {
    while (order_(Item(i), pivot) < 0) ++i;
    return i;
  }
  int32_t SkipAbove(int32_t j, const uint8_t* pivot) const {
    while (order_(Item(j), pivot) > 0) --j;
    return j;
  }
  void Exchange(int32_t i, int32_t j) {
    const uint16_t held = slots_[i];
    slots_[i] = slots_[j];
    slots_[j] = held;
  }

 private:
  const uint8_t* Item(int32_t i) const {
    return items_ + uint32_t{slots_[i]} * size_;
  }

  const Order& order_;
  const uint8_t* items_;
  uint32_t size_;
  uint16_t* slots_;
};

// The sequence of packed entries, rank << 16 | slot, entry k - 1 standing
// for position k: a comparison of two items is a comparison of the ranks
// (the high half), so that each scan finds its stopper several entries at a
// time with vector compares where the entries after it lie inside the
// array. Ranks stay below 2^15: entries are positive as signed numbers.
class PackedSequence {
 public:
  PackedSequence(uint32_t* packed, uint32_t count)
      : packed_(packed), count_(static_cast<int32_t>(count)) {}
  // Entries below the pivot's rank are below the first bound, those above
  // it above the second.
  struct Bounds {
    uint32_t below, above;
  };
  Bounds Pivot(int32_t k) const {
    const uint32_t below = At(k) >> 16 << 16;
    return {below, below | 0xFFFFu};
  }
  // One stopper exists at or before the range's end (the quicksort's), so
  // a vector that reaches past the array is never needed: near its end the
  // scan goes one entry at a time.
  int32_t SkipBelow(int32_t i, Bounds pivot) const {
#if defined(__SSE2__)
    const __m128i limit = _mm_set1_epi32(static_cast<int32_t>(pivot.below));
    while (i + 3 <= count_) {
      const __m128i v =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(packed_ + (i - 1)));
      const uint32_t skip = static_cast<uint32_t>(
          _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(v, limit))));
      if (skip != 0xF) return i + __builtin_ctz(~skip);
      i += 4;
    }
#endif
    while (At(i) < pivot.below) ++i;
    return i;
  }
  int32_t SkipAbove(int32_t j, Bounds pivot) const {
#if defined(__SSE2__)
    const __m128i limit = _mm_set1_epi32(static_cast<int32_t>(pivot.above));
    while (j >= 4) {
      const __m128i v =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(packed_ + (j - 4)));
      const uint32_t skip = static_cast<uint32_t>(
          _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(v, limit))));
      if (skip != 0xF) return j - 3 + (31 - __builtin_clz(~skip & 0xFu));
      j -= 4;
    }
#endif
    while (At(j) > pivot.above) --j;
    return j;
  }
  void Exchange(int32_t i, int32_t j) {
    const uint32_t held = At(i);
    packed_[i - 1] = At(j);
    packed_[j - 1] = held;
  }

 private:
  uint32_t At(int32_t k) const { return packed_[k - 1]; }

  uint32_t* packed_;
  int32_t count_;
};

// Runs the quicksort of slots[1] to slots[count] over packed ranks in the
// same room when the run's ranks, less their common low bits, span fewer
// than 2^15 values (the ranks stay in order, equal only for equal keys);
// false, slots untouched, when they do not or the room cannot hold 4 bytes
// an item.
template <typename Order>
bool QuickSortRanked(const Order& order, const uint8_t* items, uint32_t size,
                     uint16_t* slots, uint32_t count, uint32_t room) {
  if (uint64_t{count} * 4 > room || count < 2) return false;
  const uint64_t first = order.Rank(items + size);
  uint64_t least = first;
  uint64_t most = first;
  uint64_t differ = 0;  // the bits in which some rank differs from the first
  for (uint32_t k = 1; k <= count; ++k) {
    const uint64_t rank = order.Rank(items + k * size);
    least = rank < least ? rank : least;
    most = rank > most ? rank : most;
    differ |= rank ^ first;
  }
  const int shift = differ == 0 ? 0 : __builtin_ctzll(differ);
  if (((most - least) >> shift) >= 0x8000u) return false;
  // The entries take the slots' room (copied bytewise: the two views of it
  // alias). Entry k - 1 covers slots 2k - 2 and 2k - 1, read by then.
  auto* room_bytes = reinterpret_cast<uint8_t*>(slots);
  for (uint32_t k = count; k >= 1; --k) {
    const uint32_t slot = slots[k];
    const uint64_t rank = (order.Rank(items + slot * size) - least) >> shift;
    const uint32_t entry = static_cast<uint32_t>(rank) << 16 | slot;
    std::memcpy(room_bytes + 4 * (k - 1), &entry, 4);
  }
  QuickSort(PackedSequence(reinterpret_cast<uint32_t*>(room_bytes), count),
            count);
  // Slot k lies in entry k - 1's bytes or before them: read first.
  for (uint32_t k = 1; k <= count; ++k) {
    uint32_t entry;
    std::memcpy(&entry, room_bytes + 4 * (k - 1), 4);
    const auto slot = static_cast<uint16_t>(entry);
    std::memcpy(room_bytes + 2 * k, &slot, 2);
  }
  return true;
}

// Moves the items so that slot k holds the item slots[k] named (k from 1
// to count), following each cycle of the permutation: every item moves
// once. Slot 0 holds the item lifted out of a cycle; slots is used up.
void PlaceBySlots(uint8_t* items, uint32_t size, uint16_t* slots,
                  uint32_t count) {
  constexpr uint16_t kPlaced = 0x8000;  // slot numbers stay below 2^15
  for (uint32_t k = 1; k <= count; ++k) {
    if (slots[k] & kPlaced) continue;
    if (slots[k] == k) continue;
    ix::CopyKey(items, items + k * size, size);
    uint32_t to = k;
    for (;;) {
      const uint32_t from = slots[to];
      slots[to] |= kPlaced;
      if (from == k) {
        ix::CopyKey(items + to * size, items, size);
        break;
      }
      ix::CopyKey(items + to * size, items + from * size, size);
      to = from;
    }
  }
}

// Sorts items 1 to count as the quicksort does, faster where the result is
// the same: distinct keys have one sorted order only, so a run whose keys
// already ascend strictly is left as it is, and a run of a ranked order is
// merge sorted by rank in the spare room when that finds no two equal keys
// (tried until a run of the rebuild held some: *equal_keys_seen). Otherwise
// the quicksort over slot numbers in spare decides the order of equal keys
// (over packed ranks where the run's ranks allow) and the items move once.
// True when the run was left as it was.
template <typename Order>
bool SortRun(const Order& order, uint8_t* items, uint32_t size, uint32_t count,
             uint8_t* spare, uint32_t spare_bytes, bool* equal_keys_seen) {
  if (StrictlyAscending(order, items, size, count)) return true;
  auto* slots = reinterpret_cast<uint16_t*>(spare);
  bool slots_set = false;
  if constexpr (Order::kRanked) {
    if (!*equal_keys_seen && (count / 2 + 1) * size <= spare_bytes) {
      const uint32_t key_length = size - 3;
      // Slot k holds record first + k (24 bits) before the sort.
      const uint32_t first = ix::Get24(items + size + key_length) - 1;
      auto by_key = [&](const uint8_t* item) { return order.Rank(item); };
      MergeSortBySize(items + size, count, size, spare, by_key);
      if (StrictlyAscending(order, items, size, count)) return false;
      *equal_keys_seen = true;
      // Where each slot's item went.
      for (uint32_t k = 1; k <= count; ++k) {
        const uint32_t recno = ix::Get24(items + k * size + key_length);
        slots[(recno - first) & 0xFFFFFF] = static_cast<uint16_t>(k);
      }
      slots_set = true;
    }
  }
  if (!slots_set)
    for (uint32_t k = 1; k <= count; ++k) slots[k] = static_cast<uint16_t>(k);
  bool sorted = false;
  if constexpr (Order::kRanked)
    sorted = QuickSortRanked(order, items, size, slots, count, spare_bytes);
  if (!sorted) QuickSort(SlotSequence<Order>(order, items, size, slots), count);
  PlaceBySlots(items, size, slots, count);
  return false;
}

// The sizes of the runs; 8 when one budget cannot hold them.
[[nodiscard]] Status PlanRuns(RebuildRun& run, uint32_t record_length) {
  uint32_t per_read = run.tier.read_bytes / record_length;
  if (per_read > run.records) per_read = run.records;
  if (per_read == 0) return ERR_NOT_ENOUGH_MEMORY;
  uint32_t capacity = run.tier.sort_bytes / run.item_size - 1;
  if (capacity > run.records) capacity = run.records;
  const uint32_t reads_per_run = capacity / per_read;
  if (reads_per_run == 0) return ERR_NOT_ENOUGH_MEMORY;
  run.items_per_run = reads_per_run * per_read;
  // In 64 bits: a damaged count near 2^32 must not wrap to a few runs.
  const uint64_t runs =
      (uint64_t{run.records} + run.items_per_run - 1) / run.items_per_run;
  if (runs > kRebuildMaxRuns) return ERR_NOT_ENOUGH_MEMORY;
  run.runs = static_cast<uint32_t>(runs);
  // Every node must get a block number below 65535.
  if (RebuildBlockCount(run.records, run.keys_per_node) > ix::kLastBlockNumber)
    return ERR_INDEX_FULL;
  run.records_per_read = per_read;
  return kOk;
}

// Reads the records of run r and builds their items into slots 1, 2, ... of
// items; *count gets the run's number of items.
[[nodiscard]] Status LoadRunItems(const RebuildRun& run, uint32_t r,
                                  uint8_t* items, uint8_t* records,
                                  uint32_t* count) {
  const uint8_t* header = run.index->header;
  const uint32_t record_length = RecordLength(*run.data);
  const uint32_t size = run.item_size;
  const uint32_t first = r * run.items_per_run;
  uint32_t in_run = run.records - first;
  if (in_run > run.items_per_run) in_run = run.items_per_run;
  for (uint32_t done = 0; done < in_run;) {
    uint32_t now = in_run - done;
    if (now > run.records_per_read) now = run.records_per_read;
    const uint64_t offset =
        HeaderLength(*run.data) + uint64_t{first + done} * record_length;
    const uint32_t bytes = now * record_length;
    uint32_t got = 0;
    const Status status = FileReadViewAt(
        run.data->handle, static_cast<uint32_t>(offset), records, bytes, &got);
    if (status != kOk) return status;
    if (got < bytes) return ERR_SHORT_READ;
    for (uint32_t i = 0; i < now; ++i) {
      uint8_t* item = items + (done + 1 + i) * size;
      BuildKey(header, records + i * record_length, item);
      ix::Put24(item + run.key_length, first + done + i + 1);
    }
    done += now;
  }
  *count = in_run;
  return kOk;
}

// Sorts run r's items in place; true when they were in order already and
// every key lies above last (the last item of the run before; ignored for
// run 0).
bool SortRunInOrder(const RebuildRun& run, uint32_t r, uint8_t* items,
                    uint32_t count, uint8_t* spare, const uint8_t* last,
                    bool* equal_keys_seen) {
  const uint8_t* header = run.index->header;
  const bool ascending =
      SortRunItems(header, items, run.item_size, count, spare,
                   run.tier.read_bytes, equal_keys_seen);
  return ascending &&
         (r == 0 || CompareKeys(header, last, items + run.item_size) < 0);
}

// Writes every run, sorted, at its place in the temporary file (run r at
// item r x T), the padding after the last. While the runs come in order
// (each ascending strictly and above the one before) they are held back:
// if they all do, nothing is written and the records themselves are the
// sorted sequence (records_in_order); the first run out of order is
// written, then the runs held back, built again from their records.
[[nodiscard]] Status WriteRuns(RebuildRun& run, uint16_t temp, uint8_t* items,
                               uint8_t* records) {
  const uint32_t size = run.item_size;
  const uint32_t run_bytes = run.items_per_run * size;
  uint8_t last[ix::kMaxKeyLength + 3];
  uint32_t held_back = 0;
  bool in_order = true;
  bool equal_keys_seen = false;
  for (uint32_t r = 0; r < run.runs; ++r) {
    uint32_t count = 0;
    Status status = LoadRunItems(run, r, items, records, &count);
    if (status != kOk) return status;
    const bool ascending =
        SortRunInOrder(run, r, items, count, records, last, &equal_keys_seen);
    if (in_order && ascending) {
      std::memcpy(last, items + count * size, size);
      held_back = r + 1;
      continue;
    }
    status = FileWriteAt(temp, r * run_bytes, items + size, count * size);
    if (status != kOk) return status;
    if (!in_order) continue;
    in_order = false;
    for (uint32_t k = 0; k < held_back; ++k) {
      status = LoadRunItems(run, k, items, records, &count);
      if (status != kOk) return status;
      (void)SortRunInOrder(run, 0, items, count, records, last,
                           &equal_keys_seen);
      status = FileWriteAt(temp, k * run_bytes, items + size, count * size);
      if (status != kOk) return status;
    }
  }
  run.records_in_order = in_order;
  if (in_order) return kOk;
  // Pad the last run to T items with sentinel items.
  const uint32_t short_by = run.runs * run.items_per_run - run.records;
  if (short_by == 0) return kOk;
  for (uint32_t i = 1; i <= short_by; ++i) {
    uint8_t* item = items + i * size;
    LargestKey(run.index->header, item);
    std::memset(item + run.key_length, 0xFF, 3);
  }
  return FileWriteAt(temp, run.records * size, items + size, short_by * size);
}

}  // namespace

bool SortRunItems(const uint8_t* header, uint8_t* items, uint32_t item_size,
                  uint32_t count, uint8_t* spare, uint32_t spare_bytes,
                  bool* equal_keys_seen) {
  (void)equal_keys_seen;
  return VisitKeyOrder(header, [&](auto order) {
    return SortRun(order, items, item_size, count, spare, spare_bytes,
                   equal_keys_seen);
  });
}

uint64_t RebuildBlockCount(uint32_t items, uint32_t keys_per_node) {
  if (items == 0) return 0;
  uint64_t level = (uint64_t{items} + keys_per_node - 1) / keys_per_node;
  uint64_t total = level;
  // Each node of a level gives its last key to the level above.
  while (level > 1) {
    level = (level + keys_per_node - 1) / keys_per_node;
    total += level;
  }
  return total;
}

Status BuildRuns(RebuildRun& run) {
  Status status = PlanRuns(run, RecordLength(*run.data));
  if (status != kOk) return status;
  RebuildBlock items;
  RebuildBlock records;
  status = BlockAlloc(ParagraphsFor(run.tier.sort_bytes), &items.address);
  if (status != kOk) return status;
  status = BlockAlloc(ParagraphsFor(run.tier.read_bytes), &records.address);
  if (status != kOk) return status;
  uint16_t temp = 0;
  status = FileOpen(run.temp_name, kTempOpenMode, &temp);
  if (status != kOk) return status;
  // A file a killed rebuild left is emptied first: the merge reads the
  // file's length.
  if (run.temp_reused) status = FileWriteAt(temp, 0, items.bytes(), 0);
  if (status == kOk)
    status = WriteRuns(run, temp, items.bytes(), records.bytes());
  const Status closed = FileClose(temp);
  return status != kOk ? status : closed;
}

}  // namespace engine
