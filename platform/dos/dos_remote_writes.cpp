// dos_remote_writes.cpp - writes to remote files held back in the program
// and sent in few round trips.
//
// On a remote file whose client sends every write to the server before the
// call returns, each write costs a round trip. While this program holds a
// lock on a remote file, the writes inside a handle's own lock and the
// writes to companions are held here instead, in the order the program made
// them, and shown at once to the program's own reads (they are copied into
// the pages kept, dos_remote_cache.cpp). Nobody else may read inside the
// lock, and a companion is read by others only under its file's lock, so
// nobody can tell a held write from a sent one until one of these, which
// send every held write first:
//  - a lock given back, a file closed, a companion sent (SendCompanion: the
//    point after which a journal's bytes must be on the server before the
//    ones they save are overwritten), the program's exit;
//  - a read of the server, or its size asked, of a file a held write is to;
//  - any other change: a write outside own locks, a cut, a reserve, a
//    create, delete or rename.
// A write of bytes the kept pages show the file holds already is dropped.
//
// The held writes go in the order made. Consecutive writes to one file go
// as one write when their bytes meet, or when the pages kept know the bytes
// between them and no later held write changes those; each write sent
// lands whole, so a program killed at any instant leaves what it would have
// left had it been killed between two of its own writes: a journal's old
// images are on the server before what they save is overwritten, and a
// journal's head after the slots it counts.
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos/dos_internal.h"

namespace dos::internal {

namespace {

// Held bytes and writes before they are sent whatever comes.
constexpr size_t kMostBytes = 1u << 20;
constexpr size_t kMostWrites = 4096;
// A write sent covers at most this many bytes; bytes between two writes
// are filled from the pages kept up to this many. A FUSE client takes a
// write as one request only up to its request size (128 KiB, 32 pages, is
// usual), and a program killed between two requests of one write would leave
// the first, which may hold a later write's bytes without an earlier one's:
// 64 KiB from any offset stays within 17 pages.
constexpr uint32_t kMostSpan = 64 * 1024;
constexpr uint32_t kMostGap = 16 * 1024;
// Held writes joined into one at most.
constexpr size_t kMostJoined = 64;

void SendAtExit() { (void)SendHeldWrites(); }

// A forked program starts with none held: those it inherited are the
// parent's to send.
void ForgetInChild() {
  Layer().held.writes.clear();
  Layer().held.bytes.clear();
}

// Whether a held write after index last, to the file of inode, reaches
// into from .. to - 1.
bool ChangedLater(const HeldWrites& held, size_t last, ino_t inode,
                  uint64_t from, uint64_t to) {
  for (size_t k = last + 1; k < held.writes.size(); ++k) {
    const HeldWrite& w = held.writes[k];
    if (w.inode == inode && w.offset < to &&
        from < uint64_t{w.offset} + w.length)
      return true;
  }
  return false;
}

struct Range {
  uint64_t from, to;
};

// The bytes held writes first .. last - 1 (all to one handle) cover, in
// order and joined where they meet; false when they span too far.
bool Covered(const HeldWrites& held, size_t first, size_t last,
             std::vector<Range>* ranges) {
  ranges->clear();
  for (size_t k = first; k < last; ++k) {
    const HeldWrite& w = held.writes[k];
    ranges->push_back(Range{w.offset, uint64_t{w.offset} + w.length});
  }
  std::sort(ranges->begin(), ranges->end(),
            [](const Range& a, const Range& b) { return a.from < b.from; });
  size_t joined = 0;
  for (size_t k = 1; k < ranges->size(); ++k) {
    Range& last_joined = (*ranges)[joined];
    const Range& next = (*ranges)[k];
    if (next.from <= last_joined.to) {
      if (next.to > last_joined.to) last_joined.to = next.to;
    } else {
      (*ranges)[++joined] = next;
    }
  }
  ranges->resize(joined + 1);
  return ranges->back().to - ranges->front().from <= kMostSpan;
}

// Whether held writes first .. last - 1 (all to the file open as entry) can
// go as one write: every byte between them known from the kept pages and
// left as it is by every later held write.
bool OneWrite(const HeldWrites& held, size_t first, size_t last,
              const HandleEntry& entry, std::vector<Range>* ranges) {
  if (!Covered(held, first, last, ranges)) return false;
  for (size_t k = 1; k < ranges->size(); ++k) {
    const uint64_t from = (*ranges)[k - 1].to;
    const uint64_t to = (*ranges)[k].from;
    if (to - from > kMostGap ||
        !CacheCopy(entry, from, static_cast<uint32_t>(to - from), nullptr) ||
        ChangedLater(held, last - 1, entry.inode, from, to))
      return false;
  }
  return true;
}

// One write of the server, bytes of span at start; a short one is a full
// disk.
Status SendSpan(uint16_t handle, const uint8_t* bytes, uint32_t length,
                uint64_t start) {
  SeamState& seams = Layer().seams;
  if (++seams.sends == seams.kill_at_send) kill(getpid(), SIGKILL);
  ssize_t n;
  do {
    n = pwrite(handle, bytes, length, static_cast<off_t>(start));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return FailErrno(errno, Action::kWrite, nullptr);
  if (static_cast<uint32_t>(n) < length)
    return FailErrno(ENOSPC, Action::kWrite, nullptr);
  return 0;
}

// After a failed send: nothing held is sent any more, and no kept page can
// be trusted to show the server's bytes.
void ForgetAllHeld(HeldWrites& held) {
  held.writes.clear();
  held.bytes.clear();
  for (HandleEntry& entry : Layer().handles) {
    if (entry.open && entry.remote) ForgetCache(entry.cache);
  }
}

}  // namespace

Status HoldWrite(uint16_t handle, HandleEntry& entry, const void* buffer,
                 uint32_t count, bool* held) {
  *held = false;
  LayerState& layer = Layer();
  const uint64_t offset = entry.position;
  if (!entry.writes_through || layer.remote_locks == 0 || count > kMostSpan ||
      !(entry.companion || InsideOwnLock(entry, offset, count)))
    return 0;
  if (MayKeepPages(entry) && CacheHolds(entry, offset, buffer, count)) {
    *held = true;
    return 0;
  }
  HeldWrites& queue = layer.held;
  if (queue.writes.size() >= kMostWrites ||
      queue.bytes.size() + count > kMostBytes) {
    if (const Status s = SendHeldWrites()) return s;
  }
  if (!queue.hooks_set) {
    if (atexit(SendAtExit) != 0 ||
        pthread_atfork(nullptr, nullptr, ForgetInChild) != 0)
      return 0;
    queue.hooks_set = true;
  }
  queue.writes.push_back(HeldWrite{handle, entry.inode,
                                   static_cast<uint32_t>(offset), count,
                                   queue.bytes.size()});
  const auto* in = static_cast<const uint8_t*>(buffer);
  queue.bytes.insert(queue.bytes.end(), in, in + count);
  CacheWritten(entry.cache, offset, buffer, count);
  *held = true;
  return 0;
}

Status SendHeldWritesTo(const HandleEntry& entry) {
  for (const HeldWrite& w : Layer().held.writes) {
    if (w.inode == entry.inode) return SendHeldWrites();
  }
  return 0;
}

Status SendHeldWrites() {
  HeldWrites& held = Layer().held;
  if (held.writes.empty()) return 0;
  std::vector<uint8_t> span;
  std::vector<Range> ranges;
  size_t i = 0;
  while (i < held.writes.size()) {
    const HeldWrite& first = held.writes[i];
    const HandleEntry* entry = OpenEntry(first.handle);
    // The longest run of writes to this handle from here that can go as
    // one (a shorter one may not, when a later write of it lies between).
    size_t last = i + 1;
    while (entry != nullptr && last < held.writes.size() &&
           last - i < kMostJoined && held.writes[last].handle == first.handle)
      ++last;
    while (last > i + 1 && !OneWrite(held, i, last, *entry, &ranges)) --last;
    // The bytes between the writes as the pages keep them, then the writes
    // in their order.
    (void)Covered(held, i, last, &ranges);
    const uint64_t start = ranges.front().from;
    span.resize(ranges.back().to - start);
    for (size_t k = 1; k < ranges.size(); ++k) {
      const uint64_t from = ranges[k - 1].to;
      (void)CacheCopy(*entry, from,
                      static_cast<uint32_t>(ranges[k].from - from),
                      span.data() + (from - start));
    }
    for (size_t k = i; k < last; ++k) {
      const HeldWrite& w = held.writes[k];
      std::memcpy(span.data() + (w.offset - start), held.bytes.data() + w.at,
                  w.length);
    }
    const Status s = SendSpan(first.handle, span.data(),
                              static_cast<uint32_t>(span.size()), start);
    if (s != 0) {
      ForgetAllHeld(held);
      return s;
    }
    i = last;
  }
  held.writes.clear();
  held.bytes.clear();
  return 0;
}

}  // namespace dos::internal
