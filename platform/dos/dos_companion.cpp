// dos_companion.cpp - companion files: work files that the programs using a
// file share beside it, and the presence mark that tells who still uses one.
//
// The mark is an open-file-description lock on one byte beyond the sharing
// markers (dos_sharing.cpp), so the system gives it back when the open is
// closed or its program dies, however it dies. An open first tries the mark
// as a write lock: granted, no other open holds a mark, and this one is
// alone until it shares it (a read lock). Refused, it takes a read lock, which
// waits (as a sharing conflict does) while another open is alone. The last
// user deletes the file while it holds its mark alone; an opener that got its
// mark on the file just deleted sees that the name now names another file (or
// none) and opens the name again.
//
// On a file system without locks nobody can be known to be alone: every open
// says it is not, and the last user leaves the file behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/dos/dos_internal.h"

namespace dos {

using internal::Action;
using internal::Fail;
using internal::FailErrno;
using internal::HandleEntry;
using internal::kPathCapacity;
using internal::Layer;
using internal::SeamCall;

namespace {

constexpr off_t kPresenceMark = (off_t{1} << 62) + 16;
// Opens of a name that keeps being deleted under the opener before it gives
// up with 32.
constexpr int kReopens = 64;

// kGone: the server no longer knows the file (deleted on another machine
// since it was opened).
enum class Mark { kHeld, kRefused, kNoLocks, kGone };

Mark SetMark(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kPresenceMark;
  lock.l_len = 1;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return Mark::kHeld;
  if (errno == ESTALE) return Mark::kGone;
  return errno == EINVAL || errno == EOPNOTSUPP ? Mark::kNoLocks
                                                : Mark::kRefused;
}

// Whether the name still names the file open as fd.
bool StillNamed(const char* path, const struct stat& open_file) {
  struct stat named {};
  return stat(path, &named) == 0 && named.st_dev == open_file.st_dev &&
         named.st_ino == open_file.st_ino;
}

// An open alone holds its mark only while it reads the companion and mends
// what a dead program left: a few calls, but a busy machine can stretch them
// past the sharing retries. A meeting open goes on waiting for that long
// before it gives up, so that an open never fails because another program
// opened the same file at the same instant.
constexpr int64_t kAloneWaitNs = 2'000'000'000;

int64_t MonotonicNs() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// Takes fd's mark: alone when it can, else shared, tried again while another
// open is alone. kRefused when the retries are spent and the wait is over,
// kGone when the file went meanwhile.
Mark TakeMark(int fd, bool* alone) {
  const Mark exclusive = SetMark(fd, F_WRLCK);
  *alone = exclusive == Mark::kHeld;
  if (exclusive != Mark::kRefused) return exclusive;
  const int64_t start = MonotonicNs();
  for (uint32_t retry = 0;; ++retry) {
    const Mark shared = SetMark(fd, F_RDLCK);
    if (shared != Mark::kRefused) return shared;
    if (retry >= Layer().sharing_retries &&
        MonotonicNs() - start >= kAloneWaitNs)
      return Mark::kRefused;
    internal::SharingDelay();
  }
}

// Opens the companion's name read and write, making it when create is set
// and it does not exist: the descriptor, or -1 with errno set, or -1 with
// *seam set when a seam failed the create. Several programs, on several
// machines, may do so at the same instant: the file is made only where none
// exists (another's file found there instead is opened), and a name that
// names a file just deleted, or a handle the server no longer knows, is
// opened again.
int OpenOrMake(const char* path, bool create, Status* seam) {
  for (int attempt = 0; attempt < kReopens; ++attempt) {
    int fd = open(path, O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) return fd;
    if (errno == ESTALE) continue;
    if (errno != ENOENT || !create) return -1;
    if ((*seam = SeamCall(seams::Call::kCreate)) != 0) return -1;
    fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || (errno != EEXIST && errno != ESTALE)) return fd;
  }
  return -1;  // errno: the last failure, a stale handle or a file made
}

}  // namespace

Status OpenCompanion(const char* name, bool create, uint16_t* handle,
                     bool* alone) {
  if (const Status s = SeamCall(seams::Call::kOpen)) return Fail(s);
  if (const Status s = internal::SendHeldWrites()) return s;
  char path[kPathCapacity];
  if (!internal::SystemName(name, path)) return Fail(3);
  for (int attempt = 0; attempt < kReopens; ++attempt) {
    Status seam = 0;
    const int fd = OpenOrMake(path, create, &seam);
    if (seam != 0) return Fail(seam);
    if (fd < 0) return FailErrno(errno, Action::kOpen, name);
    if (fd >= kHandleLimit) {
      close(fd);
      return Fail(4);
    }
    bool mine_alone = false;
    struct stat st {};
    const Mark mark = TakeMark(fd, &mine_alone);
    if (mark == Mark::kRefused || mark == Mark::kGone) {
      close(fd);
      if (mark == Mark::kRefused) return Fail(32);
      continue;  // deleted on another machine meanwhile
    }
    if (fstat(fd, &st) != 0) {
      const int err = errno;
      close(fd);
      if (err == ESTALE) continue;  // deleted on another machine meanwhile
      return FailErrno(err, Action::kOpen, name);
    }
    if (!StillNamed(path, st)) {  // deleted by its last user meanwhile
      close(fd);
      if (!create) return Fail(2);
      continue;
    }
    if (const Status s = internal::EnterOpen(fd, st, internal::kAccessReadWrite,
                                             internal::kShareDenyNone, true)) {
      close(fd);
      return s;
    }
    Layer().handles[fd].companion = true;
    *handle = static_cast<uint16_t>(fd);
    *alone = mine_alone;
    return 0;
  }
  return Fail(32);
}

Status ShareCompanion(uint16_t handle) {
  if (internal::OpenEntry(handle) == nullptr) return Fail(6);
  const Mark mark = SetMark(handle, F_RDLCK);
  return mark == Mark::kRefused || mark == Mark::kGone
             ? FailErrno(errno, Action::kLock, nullptr)
             : Status{0};
}

Status SendCompanion(uint16_t handle) {
  internal::HandleEntry* entry = internal::OpenEntry(handle);
  if (entry == nullptr) return Fail(6);
  if (!entry->remote) return 0;
  if (const Status s = internal::SendHeldWrites()) return s;
  return internal::FlushToServer(handle, *entry);
}

Status GuardCompanion(uint16_t handle, uint16_t guard) {
  HandleEntry* entry = internal::OpenEntry(handle);
  const HandleEntry* file = internal::OpenEntry(guard);
  if (entry == nullptr || file == nullptr || !entry->companion) return Fail(6);
  internal::ForgetCache(entry->cache);
  entry->guarded = true;
  entry->guard = guard;
  entry->guard_inode = file->inode;
  return 0;
}

Status HoldCompanionAlone(uint16_t handle, bool* alone) {
  *alone = false;
  if (internal::OpenEntry(handle) == nullptr) return Fail(6);
  *alone = SetMark(handle, F_WRLCK) == Mark::kHeld;
  return 0;
}

Status CloseCompanion(uint16_t handle, const char* name) {
  HandleEntry* entry = internal::OpenEntry(handle);
  if (entry == nullptr) return Fail(6);
  const Status sent = entry->remote ? internal::SendHeldWrites() : Status{0};
  Status status = 0;
  char path[kPathCapacity];
  if (SetMark(handle, F_WRLCK) == Mark::kHeld &&
      internal::SystemName(name, path)) {
    status = SeamCall(seams::Call::kDelete);
    if (status != 0) {
      status = Fail(status);
    } else if (unlink(path) != 0 && errno != ENOENT) {
      status = FailErrno(errno, Action::kDelete, name);
    }
  }
  close(handle);
  internal::ForgetLocks(*entry);
  internal::DropView(handle);
  entry->open = false;
  return sent != 0 ? sent : status;
}

Status FileIdentity(uint16_t handle, uint32_t* identity) {
  const HandleEntry* entry = internal::OpenEntry(handle);
  if (entry == nullptr) return Fail(6);
  struct stat st {};
  if (fstat(handle, &st) != 0) return FailErrno(errno, Action::kOther, nullptr);
  // Each machine numbers its mount of a remote file system a device of its
  // own; the server's inode number is the same on all of them.
  const uint64_t device = entry->remote ? 0 : static_cast<uint64_t>(st.st_dev);
  uint64_t x =
      device * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(st.st_ino);
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 29;
  *identity = static_cast<uint32_t>(x ^ (x >> 32));
  return 0;
}

}  // namespace dos
