// dos_locks.cpp - region locks, exact and mandatory as DOS keeps them.
//
// The kernel's open-file-description write locks are the truth: a lock that
// meets another open's lock (in this program or another) is refused by the
// kernel. On top of them the layer keeps, per handle, the ranges it holds,
// because DOS is stricter than the kernel:
//  - a range that overlaps any lock held, the handle's own included, is
//    refused with 33 (the kernel would merge it);
//  - an unlock must name exactly a held range (33 otherwise; the kernel
//    would split one);
//  - a read or write by another open inside a held range fails with 33 (the
//    kernel's locks are advisory): before each read and write the layer
//    asks the kernel, but only when the shared hint says that the file may
//    hold a lock at all and the range does not lie inside one of the
//    handle's own locks.
// A remote file (another machine's, dos_network.cpp) is shared with
// programs that this machine's memory never sees: its reads and writes ask
// the kernel, which asks the server, whatever the hint says; the bytes this
// handle wrote are sent to the server (a flush, as closing a descriptor
// does, unless its client is known to send every write at once) before a
// lock is given back, and what this machine cached of the file is dropped
// when a lock is taken (and before every read outside the pages kept,
// dos_files.cpp), so that reads go to the server. While the handle holds a
// lock, what it read inside it is kept (dos_remote_cache.cpp), and while
// the program holds one, its writes inside own locks are held back and sent
// before any lock is given back (dos_remote_writes.cpp).
// Companions take no region locks (the file they serve is locked instead):
// their accesses are not asked about.
// An access or a lock that meets another's lock is tried again after a
// delay, sharing_retries times; a delay count is 1 ms. On a file of this
// machine a wait ends early when a lock on the file is given back
// (dos_lock_hint.cpp), so that a waiter goes on when the holder is done
// rather than at the end of its sleep. Locks end when the handle is closed or
// the program ends.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos_internal.h"

namespace dos {

using internal::Fail;
using internal::HandleEntry;
using internal::Layer;
using internal::LockRange;

namespace {

struct flock Range(short type, uint64_t offset, uint64_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(length);
  return lock;
}

bool Overlaps(const LockRange& held, uint64_t offset, uint64_t length) {
  return offset < uint64_t{held.offset} + held.length &&
         held.offset < offset + length;
}

// Whether another open description holds a lock over the range; false when
// the kernel cannot tell.
bool LockedByOther(int fd, uint64_t offset, uint64_t length) {
  struct flock probe = Range(F_WRLCK, offset, length);
  if (fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

// One try at the kernel lock: 0, 33 when another holds part of the range,
// or the DOS number of another failure.
Status TryLock(int fd, const HandleEntry& entry, uint32_t offset,
               uint32_t length) {
  ++Layer().seams.lock_probes;
  struct flock lock =
      Range(entry.descriptor_writable ? F_WRLCK : F_RDLCK, offset, length);
  if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if (errno == EAGAIN || errno == EACCES) return 33;
    return internal::DosErrorOf(errno, internal::Action::kLock, nullptr);
  }
  // A descriptor that could only be opened for reading holds a shared lock,
  // which another shared lock does not exclude: look once it is taken, and
  // give it back when another holds part of the range. Two such programs
  // racing for one range may then both be refused, never both succeed.
  if (!entry.descriptor_writable && LockedByOther(fd, offset, length)) {
    struct flock undo = Range(F_UNLCK, offset, length);
    (void)fcntl(fd, F_OFD_SETLK, &undo);
    return 33;
  }
  return 0;
}

}  // namespace

namespace internal {

// Runs attempt (0, 33 when another's lock stands in the way, or another
// failure) once and, while it meets a lock, sharing_retries times more,
// waiting between two tries.
template <typename Attempt>
Status Retried(const HandleEntry& entry, Attempt attempt) {
  UnlockWatch watch = WatchUnlocks(entry);
  Status status = attempt();
  for (uint16_t retry = 0; status == 33 && retry < Layer().sharing_retries;
       ++retry) {
    AwaitUnlock(watch);
    status = attempt();
  }
  EndWatch(watch);
  return status;
}

}  // namespace internal

Status LockRegion(uint16_t handle, uint32_t offset, uint32_t length) {
  if (const Status s = internal::SeamCall(seams::Call::kLock)) return Fail(s);
  HandleEntry* entry = internal::OpenEntry(handle);
  if (entry == nullptr) return Fail(6);
  // The kernel would take a length of 0 as "to the end of the file".
  if (length == 0) return Fail(1);
  for (const LockRange& held : entry->held_locks) {
    if (Overlaps(held, offset, length)) return Fail(33);
  }
  internal::HintRaise(entry->device, entry->inode);
  const Status status = internal::Retried(
      *entry, [&] { return TryLock(handle, *entry, offset, length); });
  if (status != 0) {
    internal::HintLower(entry->device, entry->inode);
    return Fail(status);
  }
  entry->held_locks.push_back(LockRange{offset, length});
  internal::ForgetViewSizes(entry->device, entry->inode);
  if (entry->remote) {
    if (entry->writes_through) ++Layer().remote_locks;
    internal::ForgetCache(entry->cache);
    internal::ForgetGuardedCaches(handle);
    (void)posix_fadvise(handle, 0, 0, POSIX_FADV_DONTNEED);
  }
  return 0;
}

Status UnlockRegion(uint16_t handle, uint32_t offset, uint32_t length) {
  if (const Status s = internal::SeamCall(seams::Call::kLock)) return Fail(s);
  HandleEntry* entry = internal::OpenEntry(handle);
  if (entry == nullptr) return Fail(6);
  std::vector<LockRange>& held = entry->held_locks;
  for (auto it = held.begin(); it != held.end(); ++it) {
    if (it->offset != offset || it->length != length) continue;
    if (entry->remote) {
      if (const Status s = internal::SendHeldWrites()) return s;
    }
    if (const Status s = internal::FlushToServer(handle, *entry)) return s;
    struct flock lock = Range(F_UNLCK, offset, length);
    if (fcntl(handle, F_OFD_SETLK, &lock) != 0)
      return internal::FailErrno(errno, internal::Action::kLock, nullptr);
    held.erase(it);
    internal::ForgetCache(entry->cache);
    if (entry->remote) {
      if (entry->writes_through) --Layer().remote_locks;
      internal::ForgetGuardedCaches(handle);
    }
    internal::HintGiveBack(entry->device, entry->inode);
    return 0;
  }
  return Fail(33);
}

Status CheckRegion(uint16_t handle, uint32_t offset, uint32_t length) {
  HandleEntry* entry = internal::OpenEntry(handle);
  if (entry == nullptr) return Fail(6);
  if (length == 0) return 0;
  return internal::CheckRegionAccess(handle, *entry, offset, length);
}

Status SetSharingRetry(uint16_t retries, uint16_t delay) {
  Layer().sharing_retries = retries;
  Layer().sharing_delay = delay == 0 ? 1 : delay;
  return 0;
}

}  // namespace dos

namespace dos::internal {

// Sends what handle wrote to the server before a lock of it is given back:
// closing a second descriptor of the open flushes, as closing any does, and
// leaves the open and its locks as they are. Only the layer's own locks
// (open-file-description locks) survive that close.
Status FlushToServer(int fd, HandleEntry& entry) {
  if (!entry.unflushed || entry.writes_through) return 0;
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0)
    return internal::FailErrno(errno, internal::Action::kOther, nullptr);
  if (close(copy) != 0 && errno != EINTR)
    return internal::FailErrno(errno, internal::Action::kWrite, nullptr);
  entry.unflushed = false;
  return 0;
}

void SharingDelay() {
  const uint32_t ms = Layer().sharing_delay;
  struct timespec wait {
    static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000
  };
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

Status CheckRegionAccess(uint16_t handle, HandleEntry& entry, uint64_t offset,
                         uint32_t count) {
  if (entry.remote) {
    // Nobody takes region locks on a companion: the file it serves is
    // locked instead.
    if (entry.companion) return 0;
  } else if (!HintMayBeLocked(entry)) {
    return 0;
  }
  // A range inside one this handle holds locked can hold no other's lock.
  if (InsideOwnLock(entry, offset, count)) return 0;
  const Status status = Retried(entry, [&]() -> Status {
    ++Layer().seams.lock_probes;
    return LockedByOther(handle, offset, count) ? 33 : 0;
  });
  return status != 0 ? Fail(status) : 0;
}

bool InsideOwnLock(const HandleEntry& entry, uint64_t offset, uint64_t count) {
  for (const LockRange& held : entry.held_locks) {
    if (offset >= held.offset &&
        offset + count <= uint64_t{held.offset} + held.length)
      return true;
  }
  return false;
}

void ForgetLocks(HandleEntry& entry) {
  for (size_t i = 0; i < entry.held_locks.size(); ++i)
    HintGiveBack(entry.device, entry.inode);
  if (entry.remote && entry.writes_through)
    Layer().remote_locks -= static_cast<uint32_t>(entry.held_locks.size());
  entry.held_locks.clear();
  ForgetCache(entry.cache);
}

}  // namespace dos::internal
