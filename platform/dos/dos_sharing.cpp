// dos_sharing.cpp - DOS file sharing between all opens of a file.
//
// Every open holds shared open-file-description locks on marker bytes far
// beyond any data (from 2^62): one for each kind of access it has (read,
// write) and one for each kind it denies to others. A new open takes its own
// markers first and then asks the kernel whether another open description
// holds a marker that conflicts: its access against their denies, its denies
// against their access. On a conflict it gives its markers back and fails
// with 32; the open tries again as often as the sharing-retry setting says.
// Taking before testing means two opens that race can both fail, but never both
// succeed against each other's denial.
//
// The markers belong to the open file description, so two opens in one
// program conflict as two programs do, and closing the descriptor (or the
// end of the program) releases them. Compatibility mode is taken as deny
// none.
//
// Caveat: an open that only got a write-only descriptor (the file cannot be
// read by this user) cannot hold shared markers; it still respects the
// denies of others, but its own denies and access are not seen by them.
#include <fcntl.h>

#include <cerrno>
#include <cstdint>

#include "platform/dos/dos_internal.h"

namespace dos::internal {

namespace {

constexpr off_t kMarkerBase = off_t{1} << 62;
enum Marker : int {
  kHasRead = 0,
  kHasWrite = 1,
  kDeniesRead = 2,
  kDeniesWrite = 3,
  kMarkers = 4
};

struct Bits {
  bool has_read, has_write, denies_read, denies_write;
};

Bits MarkersOf(uint8_t access, uint8_t sharing) {
  Bits b{};
  b.has_read = access == kAccessRead || access == kAccessReadWrite;
  b.has_write = access == kAccessWrite || access == kAccessReadWrite;
  b.denies_read = sharing == kShareDenyAll || sharing == kShareDenyRead;
  b.denies_write = sharing == kShareDenyAll || sharing == kShareDenyWrite;
  return b;
}

struct flock MarkerLock(short type, int marker) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kMarkerBase + marker;
  lock.l_len = 1;
  return lock;
}

// Whether another open description holds this marker.
bool HeldByOther(int fd, int marker) {
  struct flock probe = MarkerLock(F_WRLCK, marker);
  if (fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

}  // namespace

Status TakeSharing(int fd, bool readable, uint8_t access, uint8_t sharing) {
  const Bits mine = MarkersOf(access, sharing);
  const bool wanted[kMarkers] = {mine.has_read, mine.has_write,
                                 mine.denies_read, mine.denies_write};
  if (readable) {
    for (int m = 0; m < kMarkers; ++m) {
      if (!wanted[m]) continue;
      struct flock lock = MarkerLock(F_RDLCK, m);
      if (fcntl(fd, F_OFD_SETLK, &lock) == 0) continue;
      // A file system without locks has no file sharing, as DOS without
      // SHARE: the open goes ahead unguarded.
      if (errno == EINVAL || errno == EOPNOTSUPP) return 0;
      return Fail(36);  // the kernel has no room for more locks
    }
  }
  const bool conflict = (mine.has_read && HeldByOther(fd, kDeniesRead)) ||
                        (mine.has_write && HeldByOther(fd, kDeniesWrite)) ||
                        (mine.denies_read && HeldByOther(fd, kHasRead)) ||
                        (mine.denies_write && HeldByOther(fd, kHasWrite));
  if (!conflict) return 0;
  struct flock all = MarkerLock(F_UNLCK, 0);
  all.l_len = kMarkers;
  (void)fcntl(fd, F_OFD_SETLK, &all);
  return Fail(32);
}

}  // namespace dos::internal
