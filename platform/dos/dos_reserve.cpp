// dos_reserve.cpp - Reserve: makes a file longer with its disk blocks set
// aside, so that later writes up to the new end can go through the shared
// mapping and cannot meet a full disk there.
//
// The room is zeros appended to the file: the system allocates the pages
// and the disk blocks of a write in bulk (large folios), where blocks only
// set aside (fallocate) are paid page by page at the first write through
// the mapping, about three times the system time. The zeros go in with
// O_APPEND, so each write lands at the file's end as it is at that instant,
// under the file's lock: bytes another program wrote past the size asked
// here are never overwritten, only followed. A full disk refuses with its
// status; a refusal part of the way is undone, so that a failed call leaves
// the length as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos_internal.h"

namespace dos {

namespace {

constexpr uint8_t kZeros[64 * 1024] = {};

}  // namespace

Status Reserve(uint16_t handle, uint32_t end) {
  if (const Status s = internal::SeamCall(seams::Call::kReserve)) {
    return internal::Fail(s);
  }
  internal::HandleEntry* entry = internal::OpenEntry(handle);
  if (entry == nullptr) return internal::Fail(6);
  if (entry->access == internal::kAccessRead) return internal::Fail(5);
  if (entry->remote) {
    if (const Status s = internal::SendHeldWrites()) return s;
  }
  struct stat st {};
  if (fstat(handle, &st) != 0) {
    return internal::FailErrno(errno, internal::Action::kOther, nullptr);
  }
  const off_t size = st.st_size;
  if (size >= static_cast<off_t>(end)) return 0;
  const uint32_t start = static_cast<uint32_t>(size);
  if (const Status s =
          internal::CheckRegionAccess(handle, *entry, start, end - start)) {
    return s;
  }
  const int flags = fcntl(handle, F_GETFL);
  if (flags < 0 || fcntl(handle, F_SETFL, flags | O_APPEND) != 0) {
    return internal::FailErrno(errno, internal::Action::kOther, nullptr);
  }
  uint32_t left = end - start;
  int err = 0;
  while (left > 0) {
    const uint32_t chunk = left < sizeof kZeros ? left : sizeof kZeros;
    const ssize_t n = write(handle, kZeros, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : ENOSPC;
      break;
    }
    left -= static_cast<uint32_t>(n);
  }
  (void)fcntl(handle, F_SETFL, flags);
  if (err != 0) {
    struct stat after {};
    if (fstat(handle, &after) == 0 && after.st_size > size) {
      (void)ftruncate(handle, size);
    }
    return internal::FailErrno(err, internal::Action::kWrite, nullptr);
  }
  if (entry->remote) {
    entry->unflushed = true;
    internal::ForgetCache(entry->cache);
  }
  internal::LearnViewSize(handle);
  return 0;
}

}  // namespace dos
