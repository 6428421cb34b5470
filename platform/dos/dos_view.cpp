// dos_view.cpp - ReadViewAt: positioned reads through a read-only shared
// mapping of the file, so that reading a block costs no system call.
//
// A mapping shows the same page cache that pread reads, so a read through it
// gives the bytes pread would, other programs' writes included. What it
// cannot see by itself is the file's size: a view serves only bytes below
// the size last asked of the system (known_size), asks again (fstat) when a
// read reaches past it, and falls back to pread for everything else. A file
// cut short by another program makes the pages past its new end fault: a
// SIGBUS handler turns the fault during a view copy into a fallback to pread
// and forgets the size. Faults outside a view copy go to the action that was
// in place before.
//
// Everything else is ReadAt's: the seam count, the access check, the lock
// check (which asks the kernel only when the shared hint says a lock may
// exist), the position afterwards.
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/dos_internal.h"

namespace dos {

using internal::Layer;
using internal::LayerState;
using internal::ReadView;

namespace {

// The largest index file: 65,535 blocks of 512 bytes.
constexpr uint64_t kViewBytes = 65536ull * 512;
constexpr uint64_t kPositionLimit = 0xFFFFFFFFu;

void OnBusError(int signal, siginfo_t* info, void* context) {
  LayerState& layer = Layer();
  if (layer.view_guard != nullptr) {
    siglongjmp(*static_cast<sigjmp_buf*>(layer.view_guard), 1);
  }
  const struct sigaction& previous = layer.view_previous;
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction != nullptr) {
      previous.sa_sigaction(signal, info, context);
    }
    return;
  }
  if (previous.sa_handler == SIG_IGN) return;
  if (previous.sa_handler == SIG_DFL) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(SIGBUS, &fallback, nullptr);
    raise(SIGBUS);
    return;
  }
  previous.sa_handler(signal);
}

bool SetHandler(LayerState& layer) {
  if (layer.view_handler_set) return true;
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  // SA_NODEFER: the jump out of the handler leaves SIGBUS unblocked without
  // saving and restoring the signal mask around every copy.
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGBUS, &action, &layer.view_previous) != 0) return false;
  layer.view_handler_set = true;
  return true;
}

// Copies count bytes from the view; false when the pages are gone.
bool GuardedCopy(void* to, const uint8_t* from, uint32_t count) {
  LayerState& layer = Layer();
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) {
    layer.view_guard = nullptr;
    return false;
  }
  layer.view_guard = &jump;
  std::memcpy(to, from, count);
  layer.view_guard = nullptr;
  return true;
}

// Asks the file's size again, mapping the file first when it is not yet.
void Refresh(uint16_t handle, const internal::HandleEntry& entry,
             ReadView& view) {
  struct stat st {};
  if (fstat(handle, &st) != 0) {
    view.known_size = 0;
    return;
  }
  if (view.base == nullptr && !view.refused) {
    void* map = SetHandler(Layer()) ? mmap(nullptr, kViewBytes, PROT_READ,
                                           MAP_SHARED, handle, 0)
                                    : MAP_FAILED;
    if (map == MAP_FAILED) {
      view.refused = true;
    } else {
      view.base = static_cast<const uint8_t*>(map);
    }
    view.device = entry.device;
    view.inode = entry.inode;
  }
  view.known_size = static_cast<uint64_t>(st.st_size);
}

}  // namespace

namespace internal {

void DropView(uint16_t handle) {
  if (handle >= kHandleLimit) return;
  ReadView& view = Layer().views[handle];
  if (view.base != nullptr) {
    munmap(const_cast<uint8_t*>(view.base), kViewBytes);
  }
  view = ReadView{};
}

}  // namespace internal

Status ReadViewAt(uint16_t handle, uint32_t offset, void* buffer,
                  uint32_t count, uint32_t* read) {
  *read = 0;
  if (const Status s = internal::SeamCall(seams::Call::kRead)) {
    return internal::Fail(s);
  }
  internal::HandleEntry* entry = internal::OpenEntry(handle);
  if (entry == nullptr) return internal::Fail(6);
  entry->position = offset;
  if (entry->access == internal::kAccessWrite) return internal::Fail(5);
  if (count > kPositionLimit - offset) {
    count = static_cast<uint32_t>(kPositionLimit - offset);
  }
  if (count == 0) return 0;
  if (const Status s =
          internal::CheckRegionAccess(handle, *entry, offset, count)) {
    return s;
  }
  ReadView& view = Layer().views[handle];
  if (view.device != entry->device || view.inode != entry->inode) {
    internal::DropView(handle);  // the handle now names another file
  }
  const uint64_t end = static_cast<uint64_t>(offset) + count;
  if (end <= kViewBytes && !view.refused) {
    if (end > view.known_size) Refresh(handle, *entry, view);
    if (view.base != nullptr && end <= view.known_size) {
      if (GuardedCopy(buffer, view.base + offset, count)) {
        entry->position = static_cast<uint32_t>(end);
        *read = count;
        return 0;
      }
      view.known_size = 0;  // cut short meanwhile: ask again next time
    }
  }
  ssize_t n;
  do {
    n = pread(handle, buffer, count, offset);
  } while (n < 0 && errno == EINTR);
  if (n < 0)
    return internal::FailErrno(errno, internal::Action::kRead, nullptr);
  entry->position = offset + static_cast<uint32_t>(n);
  *read = static_cast<uint32_t>(n);
  return 0;
}

}  // namespace dos
