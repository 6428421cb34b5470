// dos_files.cpp - the DOS file services by handle and by name.
//
// A handle is the descriptor number (0 to 254) of a file the layer opened.
// Its entry keeps the layer's own position, the DOS access and sharing mode;
// reads and writes are one positioned system call at that position, seeks
// touch only the entry (from the end: one fstat). The descriptor is opened
// read-and-write whenever the file allows it, so that every kind of
// open-file-description lock can be taken on it, and the DOS access is
// enforced here (5 for a write on a read-only handle and the other way).
//
// State of a handle: closed -> (Open) open -> (Close) closed. Region locks
// and sharing markers live with the descriptor and end with it.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/dos_internal.h"

namespace dos {

using internal::Action;
using internal::Fail;
using internal::FailErrno;
using internal::HandleEntry;
using internal::kPathCapacity;
using internal::kPositionLimit;
using internal::Layer;
using internal::OpenEntry;
using internal::SeamCall;
using internal::SystemName;

namespace {

// Errors that can mean the file refuses one direction only, so a narrower open may still work.
// Others, such as ENOENT or EISDIR, would fail again or must not be tried again.
bool CannotHaveBoth(int err) {
  return err == EACCES || err == EPERM || err == EROFS || err == ETXTBSY;
}

// Reads at the entry's position for Read and ReadAt. The access check comes first, so even a read
// of zero bytes on a write-only handle gives 5. *read is cleared at the start because the early
// returns do not set it.
Status ReadHere(uint16_t handle, HandleEntry& entry, void* buffer,
                uint32_t count, uint32_t* read) {
  *read = 0;
  if (entry.access == internal::kAccessWrite) return Fail(5);
  count = internal::FitTransfer(entry.position, count);
  if (count == 0) return 0;
  if (const Status s =
          internal::CheckRegionAccess(handle, entry, entry.position, count))
    return s;
  return internal::SystemRead(handle, entry, buffer, count, read);
}

Status WriteHere(uint16_t handle, HandleEntry& entry, const void* buffer,
                 uint32_t count, uint32_t* written) {
  *written = 0;
  if (entry.access == internal::kAccessRead) return Fail(5);
  if (count == 0) {
    if (entry.remote) {
      if (const Status s = internal::SendHeldWrites()) return s;
    }
    int r;
    do {
      r = ftruncate(handle, entry.position);
    } while (r != 0 && errno == EINTR);
    internal::ForgetViewSizes(entry.device, entry.inode);
    if (entry.remote) {
      entry.unflushed = true;
      internal::ForgetCache(entry.cache);
    }
    return r == 0 ? Status{0} : FailErrno(errno, Action::kWrite, nullptr);
  }
  count = internal::SeamWriteKeep(internal::FitTransfer(entry.position, count));
  if (count == 0) return 0;
  if (const Status s =
          internal::CheckRegionAccess(handle, entry, entry.position, count))
    return s;
  return internal::SystemWrite(handle, entry, buffer, count, written);
}

}  // namespace

namespace internal {

// Cuts a transfer so that position plus count stays within kPositionLimit and the 32-bit position
// cannot wrap. At position 0xFFFFFFF0 a count of 100 becomes 15. At the limit itself the result is
// 0.
uint32_t FitTransfer(uint32_t position, uint32_t count) {
  const uint64_t room = kPositionLimit - position;
  return count < room ? count : static_cast<uint32_t>(room);
}

Status SystemRead(uint16_t handle, HandleEntry& entry, void* buffer,
                  uint32_t count, uint32_t* read) {
  if (entry.remote) {
    Status status = 0;
    if (MayKeepPages(entry) &&
        CachedRead(handle, entry, buffer, count, read, &status))
      return status;
    if ((status = SendHeldWritesTo(entry)) != 0) return status;
    // Outside the pages kept (a companion's unless its guard holds its file
    // locked whole) another machine may have written since this machine's
    // page cache took the bytes: a client can serve a descriptor through
    // that cache whatever the mount says (GlusterFS does, for the opens of
    // a file on the machine that created it while the creating descriptor
    // is open). Dropped, the read asks the server.
    (void)posix_fadvise(handle, 0, 0, POSIX_FADV_DONTNEED);
  }
  ssize_t n;
  do {
    n = pread(handle, buffer, count, entry.position);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return FailErrno(errno, Action::kRead, nullptr);
  entry.position += static_cast<uint32_t>(n);
  *read = static_cast<uint32_t>(n);
  return 0;
}

Status SystemWrite(uint16_t handle, HandleEntry& entry, const void* buffer,
                   uint32_t count, uint32_t* written) {
  if (entry.remote) {
    bool held = false;
    if (const Status s = HoldWrite(handle, entry, buffer, count, &held))
      return s;
    if (held) {
      entry.position += count;
      *written = count;
      return 0;
    }
    if (const Status s = SendHeldWrites()) return s;
  }
  ssize_t n;
  do {
    n = pwrite(handle, buffer, count, entry.position);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    // A full disk is a short write: the caller sees the count.
    if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return 0;
    return FailErrno(errno, Action::kWrite, nullptr);
  }
  if (entry.remote) {
    entry.unflushed = true;
    CacheWritten(entry.cache, entry.position, buffer, static_cast<uint32_t>(n));
  }
  entry.position += static_cast<uint32_t>(n);
  *written = static_cast<uint32_t>(n);
  NoteViewExtent(handle, entry.position);
  return 0;
}

}  // namespace internal

Status Open(const char* name, uint8_t mode, uint16_t* handle) {
  if (const Status s = SeamCall(seams::Call::kOpen)) return Fail(s);
  const uint8_t access = mode & 0x07;
  const uint8_t sharing = (mode >> 4) & 0x07;
  if (access > internal::kAccessReadWrite || (mode & 0x08) != 0 ||
      sharing > internal::kShareDenyNone)
    return Fail(12);
  char path[kPathCapacity];
  if (!SystemName(name, path)) return Fail(3);

  bool readable = true;
  bool writable = true;
  int fd = open(path, O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 && access != internal::kAccessReadWrite && CannotHaveBoth(errno)) {
    readable = access == internal::kAccessRead;
    writable = !readable;
    fd = open(path, (readable ? O_RDONLY : O_WRONLY) | O_CLOEXEC | O_NOCTTY);
  }
  if (fd < 0) return FailErrno(errno, Action::kOpen, name);
  if (fd >= kHandleLimit) {
    close(fd);
    return Fail(4);
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    return FailErrno(err, Action::kOpen, name);
  }
  // A conflict with another open is tried again as a lock conflict is.
  Status shared = internal::TakeSharing(fd, readable, access, sharing);
  for (uint16_t retry = 0; shared == 32 && retry < Layer().sharing_retries;
       ++retry) {
    internal::SharingDelay();
    shared = internal::TakeSharing(fd, readable, access, sharing);
  }
  if (shared != 0) {
    close(fd);
    return shared;
  }
  if (const Status s = internal::EnterOpen(fd, st, access, sharing, writable)) {
    close(fd);
    return s;
  }
  *handle = static_cast<uint16_t>(fd);
  return 0;
}

Status CreateNew(const char* name) {
  if (const Status s = SeamCall(seams::Call::kCreate)) return Fail(s);
  if (const Status s = internal::SendHeldWrites()) return s;
  char path[kPathCapacity];
  if (!SystemName(name, path)) return Fail(3);
  const int fd = open(path, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return FailErrno(errno, Action::kCreate, name);
  close(fd);
  return 0;
}

Status CreateUnique(char* path, size_t capacity) {
  if (const Status s = SeamCall(seams::Call::kCreate)) return Fail(s);
  if (const Status s = internal::SendHeldWrites()) return s;
  constexpr size_t kNameLength = 8;  // eight hexadecimal digits
  const size_t length = strnlen(path, capacity);
  if (length + kNameLength + 1 > capacity) return Fail(3);
  internal::LayerState& layer = Layer();
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  uint32_t seed = static_cast<uint32_t>(now.tv_nsec) ^
                  (static_cast<uint32_t>(getpid()) << 16) ^
                  static_cast<uint32_t>(now.tv_sec);
  constexpr int kTries = 1000;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const uint32_t value = seed + layer.unique_counter++ * 2654435761u;
    for (size_t i = 0; i < kNameLength; ++i)
      path[length + i] = "0123456789ABCDEF"[(value >> (28 - 4 * i)) & 0xF];
    path[length + kNameLength] = '\0';
    char system[kPathCapacity];
    if (!SystemName(path, system)) {
      path[length] = '\0';
      return Fail(3);
    }
    const int fd = open(system, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      return 0;
    }
    if (errno != EEXIST) {
      const int err = errno;
      path[length] = '\0';
      return FailErrno(err, Action::kCreate, path);
    }
    seed = seed * 1103515245u + 12345u;
  }
  path[length] = '\0';
  return Fail(5);
}

Status Close(uint16_t handle) {
  if (const Status s = SeamCall(seams::Call::kClose)) return Fail(s);
  HandleEntry* entry = OpenEntry(handle);
  if (entry == nullptr) return Fail(6);
  // What the program held back goes first: this may be the last lock.
  const Status sent = entry->remote ? internal::SendHeldWrites() : Status{0};
  // The descriptor is gone whatever close reports, and its locks with it;
  // only EIO says something.
  const bool io_error = close(handle) != 0 && errno == EIO;
  internal::ForgetLocks(*entry);
  internal::DropView(handle);
  entry->open = false;
  if (sent != 0) return sent;
  return io_error ? Fail(31) : Status{0};
}

Status Seek(uint16_t handle, uint8_t method, int32_t distance,
            uint32_t* position) {
  if (const Status s = SeamCall(seams::Call::kSeek)) return Fail(s);
  HandleEntry* entry = OpenEntry(handle);
  if (entry == nullptr) return Fail(6);
  int64_t base = 0;
  switch (method) {
    case 0:
      // From the start the distance is a position: all 32 bits count.
      base = static_cast<int64_t>(static_cast<uint32_t>(distance)) - distance;
      break;
    case 1:
      base = entry->position;
      break;
    case 2: {
      if (entry->remote) {
        if (const Status s = internal::SendHeldWritesTo(*entry)) return s;
      }
      struct stat st {};
      if (fstat(handle, &st) != 0)
        return FailErrno(errno, Action::kOther, nullptr);
      base = st.st_size;
      break;
    }
    default:
      return Fail(1);
  }
  const int64_t target = base + distance;
  if (target < 0 || target > static_cast<int64_t>(kPositionLimit))
    return Fail(25);
  entry->position = static_cast<uint32_t>(target);
  *position = entry->position;
  return 0;
}

Status Read(uint16_t handle, void* buffer, uint32_t count, uint32_t* read) {
  *read = 0;
  if (const Status s = SeamCall(seams::Call::kRead)) return Fail(s);
  HandleEntry* entry = OpenEntry(handle);
  if (entry == nullptr) return Fail(6);
  return ReadHere(handle, *entry, buffer, count, read);
}

Status Write(uint16_t handle, const void* buffer, uint32_t count,
             uint32_t* written) {
  *written = 0;
  if (const Status s = SeamCall(seams::Call::kWrite)) return Fail(s);
  HandleEntry* entry = OpenEntry(handle);
  if (entry == nullptr) return Fail(6);
  return WriteHere(handle, *entry, buffer, count, written);
}

Status ReadAt(uint16_t handle, uint32_t offset, void* buffer, uint32_t count,
              uint32_t* read) {
  *read = 0;
  if (const Status s = SeamCall(seams::Call::kRead)) return Fail(s);
  HandleEntry* entry = OpenEntry(handle);
  if (entry == nullptr) return Fail(6);
  // The position moves before the checks in ReadHere, so it stays at offset even if the read is
  // refused. After a success it is offset plus the bytes read.
  entry->position = offset;
  return ReadHere(handle, *entry, buffer, count, read);
}

Status WriteAt(uint16_t handle, uint32_t offset, const void* buffer,
               uint32_t count, uint32_t* written) {
  *written = 0;
  if (const Status s = SeamCall(seams::Call::kWrite)) return Fail(s);
  HandleEntry* entry = OpenEntry(handle);
  if (entry == nullptr) return Fail(6);
  // As in ReadAt, the position stays at offset after a refusal. With a count of zero this call
  // sets the file length to offset.
  entry->position = offset;
  return WriteHere(handle, *entry, buffer, count, written);
}

Status Size(uint16_t handle, uint32_t* size) {
  HandleEntry* entry = OpenEntry(handle);
  if (entry == nullptr) return Fail(6);
  if (entry->remote) {
    if (const Status s = internal::SendHeldWritesTo(*entry)) return s;
  }
  struct stat st {};
  if (fstat(handle, &st) != 0) return FailErrno(errno, Action::kOther, nullptr);
  *size = static_cast<uint64_t>(st.st_size) > kPositionLimit
              ? static_cast<uint32_t>(kPositionLimit)
              : static_cast<uint32_t>(st.st_size);
  return 0;
}

Status Delete(const char* name) {
  if (const Status s = SeamCall(seams::Call::kDelete)) return Fail(s);
  if (const Status s = internal::SendHeldWrites()) return s;
  char path[kPathCapacity];
  if (!SystemName(name, path)) return Fail(3);
  if (unlink(path) != 0) return FailErrno(errno, Action::kDelete, name);
  return 0;
}

Status Rename(const char* from, const char* to) {
  if (const Status s = SeamCall(seams::Call::kRename)) return Fail(s);
  if (const Status s = internal::SendHeldWrites()) return s;
  char old_path[kPathCapacity];
  char new_path[kPathCapacity];
  if (!SystemName(from, old_path) || !SystemName(to, new_path)) return Fail(3);
  // DOS never replaces a file by renaming onto its name.
  int r = renameat2(AT_FDCWD, old_path, AT_FDCWD, new_path, RENAME_NOREPLACE);
  if (r != 0 && errno == EINVAL) {
    struct stat st {};
    if (lstat(new_path, &st) == 0) return Fail(5);
    r = rename(old_path, new_path);
  }
  if (r == 0) return 0;
  const int err = errno;
  if (err == ENOENT && internal::ParentExists(old_path)) {
    struct stat st {};
    // The source is there, so the missing part is the target's directory.
    return Fail(lstat(old_path, &st) == 0 ? 3 : 2);
  }
  return FailErrno(err, Action::kRename, from);
}

Status MakeDir(const char* name) {
  if (const Status s = SeamCall(seams::Call::kMakeDir)) return Fail(s);
  if (const Status s = internal::SendHeldWrites()) return s;
  char path[kPathCapacity];
  if (!SystemName(name, path)) return Fail(3);
  if (mkdir(path, 0777) != 0) return FailErrno(errno, Action::kMakeDir, name);
  return 0;
}

}  // namespace dos
