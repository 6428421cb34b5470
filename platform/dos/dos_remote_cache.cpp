// dos_remote_cache.cpp - what a handle read of a remote file while it holds
// the lock over those bytes, kept so that reading them again costs no round
// trip to the server.
//
// A range this handle holds locked cannot change under it: every other open,
// in this program or on another machine, that writes inside it is refused
// (the layer asks the file system's locks for every access of a remote file
// outside the accessor's own locks). So bytes read while the lock is held
// stay what the file holds until the lock is given back, but for the
// handle's own writes, which go to the server at once and are copied into
// the pages kept here. The pages are whole 4 KiB pieces of the file that
// lie inside one held lock; a page at the end of the file keeps how many of
// its bytes exist. Everything is forgotten when the handle takes or gives
// back a lock (reads after taking one go to the server), when it cuts or
// lengthens the file by other means, and when it is closed.
//
// A guarded companion (GuardCompanion) is written only by programs that hold
// its guard's file locked whole: while the guard handle holds such a lock,
// the companion's pages are kept the same way, and forgotten when the guard
// takes or gives back a lock. Pages are read from the server a few at a
// time, and only once no held write to the file waits to be sent.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/dos_internal.h"

namespace dos::internal {

namespace {

constexpr uint32_t kPage = 4096;
// Pages kept per handle before all are forgotten and keeping starts again.
constexpr size_t kMostPages = 1024;
// Pages one read from the server brings at most.
constexpr uint32_t kPagesARead = 4;
// A lock over the whole of any file the engine makes.
constexpr uint32_t kWholeLength = 0x7FFFFFFF;

// Whether page number page may be kept: wholly inside one lock the entry
// holds, or any page of a companion whose guard holds its file whole.
bool Keepable(const HandleEntry& entry, uint64_t page) {
  if (entry.companion) return MayKeepPages(entry);
  return InsideOwnLock(entry, page * kPage, kPage);
}

// The index of page in the cache, or -1.
long Find(const RemoteCache& cache, uint32_t page) {
  for (size_t i = 0; i < cache.pages.size(); ++i) {
    if (cache.pages[i] == page) return static_cast<long>(i);
  }
  return -1;
}

// The kept copy of page, read from the server with the keepable pages that
// follow it and are not kept yet when it is not kept yet. Null when the
// read fails (*status set).
const uint8_t* Page(int fd, HandleEntry& entry, uint32_t page, uint32_t* valid,
                    Status* status) {
  RemoteCache& cache = entry.cache;
  long i = Find(cache, page);
  if (i < 0) {
    if ((*status = SendHeldWritesTo(entry)) != 0) return nullptr;
    if (cache.pages.size() + kPagesARead > kMostPages) ForgetCache(cache);
    uint32_t pages = 1;
    while (pages < kPagesARead && Keepable(entry, page + pages) &&
           Find(cache, page + pages) < 0)
      ++pages;
    const size_t at = cache.pages.size();
    cache.bytes.resize((at + pages) * kPage);
    ssize_t n;
    do {
      n = pread(fd, cache.bytes.data() + at * kPage, pages * kPage,
                static_cast<off_t>(page) * kPage);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      cache.bytes.resize(at * kPage);
      *status = FailErrno(errno, Action::kRead, nullptr);
      return nullptr;
    }
    // The pages the read reached: whole ones, then the one the file ends in.
    uint32_t kept = 0;
    for (; kept < pages; ++kept) {
      const int64_t left = int64_t{n} - int64_t{kept} * kPage;
      const uint32_t bytes = left >= int64_t{kPage} ? kPage
                             : left > 0 ? static_cast<uint32_t>(left)
                                        : 0;
      cache.pages.push_back(page + kept);
      cache.valid.push_back(static_cast<uint16_t>(bytes));
      if (bytes < kPage) {
        ++kept;
        break;
      }
    }
    cache.bytes.resize((at + kept) * kPage);
    i = static_cast<long>(at);
  }
  *valid = cache.valid[i];
  return cache.bytes.data() + static_cast<size_t>(i) * kPage;
}

// The kept bytes of page number page, or null when it is not kept; *valid
// the bytes of it that exist.
const uint8_t* KeptPage(const RemoteCache& cache, uint32_t page,
                        uint32_t* valid) {
  const long i = Find(cache, page);
  if (i < 0) return nullptr;
  *valid = cache.valid[i];
  return cache.bytes.data() + static_cast<size_t>(i) * kPage;
}

// Calls each(bytes, at, take) for the kept bytes of offset .. offset +
// count - 1, a page at a time (at: from offset on), while it returns true;
// false when one of those bytes is not kept or each said no.
template <typename Each>
bool EachKept(const RemoteCache& cache, uint64_t offset, uint32_t count,
              Each each) {
  const uint64_t end = offset + count;
  for (uint64_t at = offset; at < end;) {
    uint32_t valid = 0;
    const uint8_t* bytes =
        KeptPage(cache, static_cast<uint32_t>(at / kPage), &valid);
    const uint32_t from = static_cast<uint32_t>(at % kPage);
    const uint64_t take = end - at < kPage - from ? end - at : kPage - from;
    if (bytes == nullptr || from + take > valid ||
        !each(bytes + from, at - offset, take))
      return false;
    at += take;
  }
  return true;
}

}  // namespace

void ForgetCache(RemoteCache& cache) {
  cache.pages.clear();
  cache.valid.clear();
  cache.bytes.clear();
}

bool MayKeepPages(const HandleEntry& entry) {
  if (!entry.companion) return !entry.held_locks.empty();
  if (!entry.guarded) return false;
  const HandleEntry* guard = OpenEntry(entry.guard);
  if (guard == nullptr || guard->inode != entry.guard_inode) return false;
  for (const LockRange& held : guard->held_locks) {
    if (held.offset == 0 && held.length >= kWholeLength) return true;
  }
  return false;
}

bool CacheHolds(const HandleEntry& entry, uint64_t offset, const void* buffer,
                uint32_t count) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  return EachKept(entry.cache, offset, count,
                  [&](const uint8_t* bytes, uint64_t at, uint64_t take) {
                    return std::memcmp(bytes, in + at, take) == 0;
                  });
}

bool CacheCopy(const HandleEntry& entry, uint64_t offset, uint32_t count,
               uint8_t* out) {
  return EachKept(entry.cache, offset, count,
                  [&](const uint8_t* bytes, uint64_t at, uint64_t take) {
                    if (out != nullptr) std::memcpy(out + at, bytes, take);
                    return true;
                  });
}

void ForgetGuardedCaches(uint16_t handle) {
  for (int h = 0; h < kHandleLimit; ++h) {
    HandleEntry& entry = Layer().handles[h];
    if (!entry.open || !entry.companion || !entry.guarded ||
        entry.guard != handle)
      continue;
    ForgetCache(entry.cache);
    // What this machine's page cache holds of it goes too: a client may
    // serve a descriptor through it whatever the mount says.
    (void)posix_fadvise(h, 0, 0, POSIX_FADV_DONTNEED);
  }
}

bool CachedRead(int fd, HandleEntry& entry, void* buffer, uint32_t count,
                uint32_t* read, Status* status) {
  const uint64_t start = entry.position;
  const uint64_t end = start + count;
  for (uint64_t page = start / kPage; page * kPage < end; ++page) {
    if (!Keepable(entry, page)) return false;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  uint64_t at = start;
  while (at < end) {
    const uint32_t page = static_cast<uint32_t>(at / kPage);
    uint32_t valid = 0;
    const uint8_t* bytes = Page(fd, entry, page, &valid, status);
    if (bytes == nullptr) return true;
    const uint32_t from = static_cast<uint32_t>(at % kPage);
    if (from >= valid) break;  // the end of the file
    const uint64_t want = end - at;
    const uint32_t take =
        static_cast<uint32_t>(want < valid - from ? want : valid - from);
    std::memcpy(out, bytes + from, take);
    out += take;
    at += take;
    if (from + take < kPage) break;  // the end of the file, or of the read
  }
  *read = static_cast<uint32_t>(at - start);
  entry.position = static_cast<uint32_t>(at);
  *status = 0;
  return true;
}

void CacheWritten(RemoteCache& cache, uint64_t offset, const void* buffer,
                  uint32_t count) {
  const uint64_t end = offset + count;
  const auto* in = static_cast<const uint8_t*>(buffer);
  for (size_t i = 0; i < cache.pages.size();) {
    const uint64_t start = uint64_t{cache.pages[i]} * kPage;
    uint8_t* bytes = cache.bytes.data() + i * kPage;
    if (start < end && offset < start + kPage) {
      const uint64_t from = offset > start ? offset - start : 0;
      const uint64_t to = end < start + kPage ? end - start : kPage;
      // A write past the end leaves zeros between the end and itself.
      if (cache.valid[i] < from)
        std::memset(bytes + cache.valid[i], 0, from - cache.valid[i]);
      std::memcpy(bytes + from, in + (start + from - offset), to - from);
      if (cache.valid[i] < to) cache.valid[i] = static_cast<uint16_t>(to);
    } else if (cache.valid[i] < kPage && start < offset) {
      // The page held the end of the file, which now lies further on: the
      // bytes it lacks are zeros it does not know of. Forget it.
      const size_t last = cache.pages.size() - 1;
      cache.pages[i] = cache.pages[last];
      cache.valid[i] = cache.valid[last];
      std::memmove(bytes, cache.bytes.data() + last * kPage, kPage);
      cache.pages.pop_back();
      cache.valid.pop_back();
      cache.bytes.resize(last * kPage);
      continue;
    }
    ++i;
  }
}

}  // namespace dos::internal
