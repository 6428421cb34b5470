// dos_reserve.cpp - Reserve: makes a file longer with its disk blocks set
// aside (fallocate, mode 0), so that later writes up to the new end can go
// through the shared mapping and cannot meet a full disk there.
//
// The new bytes read as zeros. A file system that cannot set blocks aside
// refuses (1): no zeros are written in its place, since writing them could
// overwrite what another program puts into that range meanwhile. A refusal
// part of the way (some file systems then leave the file longer) is undone,
// so that a failed call leaves the length as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos_internal.h"

namespace dos {

Status Reserve(uint16_t handle, uint32_t end) {
  if (const Status s = internal::SeamCall(seams::Call::kReserve)) {
    return internal::Fail(s);
  }
  internal::HandleEntry* entry = internal::OpenEntry(handle);
  if (entry == nullptr) return internal::Fail(6);
  if (entry->access == internal::kAccessRead) return internal::Fail(5);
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
  int r;
  do {
    r = fallocate(handle, 0, size, static_cast<off_t>(end) - size);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    const int err = errno;
    struct stat after {};
    if (fstat(handle, &after) == 0 && after.st_size > size) {
      (void)ftruncate(handle, size);
    }
    if (err == EOPNOTSUPP) return internal::Fail(1);
    return internal::FailErrno(err, internal::Action::kWrite, nullptr);
  }
  internal::LearnViewSize(handle);
  return 0;
}

}  // namespace dos
