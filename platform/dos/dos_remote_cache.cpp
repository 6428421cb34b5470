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
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/dos_internal.h"

namespace dos::internal {

namespace {

constexpr uint32_t kPage = 4096;
// Pages kept per handle before all are forgotten and keeping starts again.
constexpr size_t kMostPages = 1024;

// Whether page number page lies wholly inside one lock the entry holds.
bool InsideHeldLock(const HandleEntry& entry, uint64_t page) {
  const uint64_t start = page * kPage;
  for (const LockRange& held : entry.held_locks) {
    if (start >= held.offset &&
        start + kPage <= uint64_t{held.offset} + held.length)
      return true;
  }
  return false;
}

// The index of page in the cache, or -1.
long Find(const RemoteCache& cache, uint32_t page) {
  for (size_t i = 0; i < cache.pages.size(); ++i) {
    if (cache.pages[i] == page) return static_cast<long>(i);
  }
  return -1;
}

// The kept copy of page, read from the server when it is not kept yet.
// Null when the read fails (errno set).
const uint8_t* Page(int fd, RemoteCache& cache, uint32_t page,
                    uint32_t* valid) {
  long i = Find(cache, page);
  if (i < 0) {
    if (cache.pages.size() >= kMostPages) ForgetCache(cache);
    const size_t at = cache.pages.size();
    cache.bytes.resize((at + 1) * kPage);
    ssize_t n;
    do {
      n = pread(fd, cache.bytes.data() + at * kPage, kPage,
                static_cast<off_t>(page) * kPage);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      cache.bytes.resize(at * kPage);
      return nullptr;
    }
    cache.pages.push_back(page);
    cache.valid.push_back(static_cast<uint16_t>(n));
    i = static_cast<long>(at);
  }
  *valid = cache.valid[i];
  return cache.bytes.data() + static_cast<size_t>(i) * kPage;
}

}  // namespace

void ForgetCache(RemoteCache& cache) {
  cache.pages.clear();
  cache.valid.clear();
  cache.bytes.clear();
}

bool CachedRead(int fd, HandleEntry& entry, void* buffer, uint32_t count,
                uint32_t* read, Status* status) {
  RemoteCache& cache = entry.cache;
  const uint64_t start = entry.position;
  const uint64_t end = start + count;
  for (uint64_t page = start / kPage; page * kPage < end; ++page) {
    if (!InsideHeldLock(entry, page)) return false;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  uint64_t at = start;
  while (at < end) {
    const uint32_t page = static_cast<uint32_t>(at / kPage);
    uint32_t valid = 0;
    const uint8_t* bytes = Page(fd, cache, page, &valid);
    if (bytes == nullptr) {
      *status = FailErrno(errno, Action::kRead, nullptr);
      return true;
    }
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
