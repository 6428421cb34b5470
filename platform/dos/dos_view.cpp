// dos_view.cpp - ReadViewAt and WriteViewAt: positioned reads and writes
// through a shared mapping of the file, so that a block costs no system call.
//
// A shared mapping is the same page cache that pread and pwrite use, so a
// transfer through it moves the bytes pread or pwrite would, and other
// programs see them at once, as they see pwrite's. What a mapping cannot see
// by itself is the file's size: a view serves only bytes below the size last
// asked of the system (known_size), asks again (fstat) when a transfer
// reaches past it or after ForgetViewSizes, and leaves everything else to
// pread and pwrite, so that a write never extends the file through the
// mapping. Pages past the end of a file cut short meanwhile fault: during a
// view copy the SIGBUS handler puts a page of zeros in the missing page's
// place and notes the fault, so that the copy ends; the transfer then goes
// to the system call, which gives exactly what the file holds, and the view
// is mapped again (on a full disk, a write fault falls back the same way
// and pwrite reports the short write). The common case costs two stores and
// a test around the copy. Faults outside a view copy go to the action that
// was in place before.
//
// Everything else is ReadAt's and WriteAt's: the seam counts and injected
// failures and short writes, the access checks, the lock check (which asks
// the kernel only when the shared hint says a lock may exist), the position.
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/dos/dos_internal.h"

namespace dos {

using internal::Layer;
using internal::LayerState;
using internal::ReadView;

namespace {

// Every offset a file position can name (32 bits): the view's address space
// covers the whole file however far appends take it, so that its base never
// moves and the cost of a transfer does not change as the file grows. Only
// address space is taken, and the file is mapped onto it only as far as it
// reaches (twice its size, kViewStep at least), the rest held without
// access: a cut of the file (a write of 0 bytes) unmaps the pages behind the
// new end in every program's mapping of it, and the system walks each
// mapping to its end to do so, which over 4 GiB cost microseconds in every
// program that had the file open.
constexpr uint64_t kViewBytes = 1ull << 32;
constexpr uint64_t kViewStep = 64ull << 20;
constexpr uint64_t kPositionLimit = 0xFFFFFFFFu;

void OnBusError(int signal, siginfo_t* info, void* context) {
  LayerState& layer = Layer();
  auto* at = static_cast<uint8_t*>(info->si_addr);
  uint8_t* const base = layer.view_copying;
  if (base != nullptr && at >= base && at < base + kViewBytes) {
    const uintptr_t page = reinterpret_cast<uintptr_t>(at) &
                           ~(uintptr_t{layer.view_page_bytes} - 1);
    if (mmap(reinterpret_cast<void*>(page), layer.view_page_bytes,
             PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
             -1, 0) != MAP_FAILED) {
      layer.view_faulted = true;
      return;  // the copy goes on over zeros
    }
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
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) return false;
  layer.view_page_bytes = static_cast<uint32_t>(page);
  if (sigaction(SIGBUS, &action, &layer.view_previous) != 0) return false;
  layer.view_handler_set = true;
  return true;
}

// Copies count bytes between the view whose base is base and memory; false
// when a page of the view was gone (the copy then holds zeros for it, and
// the view must be mapped again).
inline bool GuardedCopy(uint8_t* base, void* to, const void* from,
                        uint32_t count) {
  LayerState& layer = Layer();
  layer.view_copying = base;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (count >= 8 && count <= 16) {
    // A record's few bytes as two words that may overlap, without a call.
    uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, static_cast<const uint8_t*>(from) + count - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(static_cast<uint8_t*>(to) + count - 8, &tail, 8);
  } else {
    std::memcpy(to, from, count);
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  layer.view_copying = nullptr;
  if (!layer.view_faulted) return true;
  layer.view_faulted = false;
  return false;
}

// Maps the file onto the view's address space far enough for size bytes;
// false when the system refuses (the view then maps what it did before).
bool MapAsFar(uint16_t handle, ReadView& view, uint64_t size) {
  if (size <= view.mapped) return true;
  uint64_t want = (2 * size + kViewStep - 1) / kViewStep * kViewStep;
  if (want > kViewBytes) want = kViewBytes;
  const int protection = view.writable ? PROT_READ | PROT_WRITE : PROT_READ;
  if (mmap(view.base + view.mapped, want - view.mapped, protection,
           MAP_SHARED | MAP_FIXED, handle,
           static_cast<off_t>(view.mapped)) == MAP_FAILED)
    return false;
  view.mapped = want;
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
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (view.base == nullptr && !view.refused) {
    void* space = SetHandler(Layer())
                      ? mmap(nullptr, kViewBytes, PROT_NONE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)
                      : MAP_FAILED;
    if (space != MAP_FAILED) {
      view.base = static_cast<uint8_t*>(space);
      view.writable = entry.descriptor_writable;
      view.mapped = 0;
      if (!MapAsFar(handle, view, size > 0 ? size : 1)) {
        munmap(space, kViewBytes);
        view.base = nullptr;
      }
    }
    view.refused = view.base == nullptr;
    view.device = entry.device;
    view.inode = entry.inode;
  }
  if (view.base != nullptr) (void)MapAsFar(handle, view, size);
  view.known_size = size < view.mapped ? size : view.mapped;
}

// The view of handle, ready to serve offset .. end - 1: null when that range
// must go to the system call.
// A write past known_size does not ask (it goes to pwrite, which extends the
// file, and the view then knows the file reaches that far).
ReadView* Serving(uint16_t handle, const internal::HandleEntry& entry,
                  uint64_t end, bool ask) {
  ReadView& view = Layer().views[handle];
  if (view.device != entry.device || view.inode != entry.inode) {
    internal::DropView(handle);  // the handle now names another file
  }
  if (end > kViewBytes || view.refused) return nullptr;
  if (end > view.known_size && ask) Refresh(handle, entry, view);
  if (view.base == nullptr || end > view.known_size) return nullptr;
  return &view;
}

// The view of handle when it serves offset .. end - 1 as it stands (it maps
// the handle's file and reaches that far; FitTransfer keeps end within the
// view), else null: Serving decides.
inline ReadView* ViewReady(uint16_t handle, const internal::HandleEntry& entry,
                           uint64_t end) {
  ReadView& view = Layer().views[handle];
  if (view.base != nullptr && end <= view.known_size &&
      view.device == entry.device && view.inode == entry.inode)
    return &view;
  return nullptr;
}

// Serving, with the common case inline.
inline ReadView* ServingNow(uint16_t handle, const internal::HandleEntry& entry,
                            uint64_t end, bool ask) {
  if (ReadView* view = ViewReady(handle, entry, end)) return view;
  return Serving(handle, entry, end, ask);
}

// CheckRegionAccess, with the common case inline: the hint says that
// nobody holds a region lock on the file.
inline Status CheckAccess(uint16_t handle, internal::HandleEntry& entry,
                          uint32_t offset, uint32_t count) {
  if (internal::KnownUnlocked(entry)) return 0;
  return internal::CheckRegionAccess(handle, entry, offset, count);
}

// A read by the system call, the view dropped first when a page of it was
// gone during its copy (so that it is mapped again).
[[gnu::cold, gnu::noinline]] Status ReadBySystem(uint16_t handle,
                                                 internal::HandleEntry& entry,
                                                 bool view_faulted,
                                                 void* buffer, uint32_t count,
                                                 uint32_t* read) {
  if (view_faulted) internal::DropView(handle);
  return internal::SystemRead(handle, entry, buffer, count, read);
}

// The transfer of a read that passed its checks: the view's copy, or the
// system call when view is null or the copy met a missing page.
inline Status ReadThrough(uint16_t handle, internal::HandleEntry& entry,
                          ReadView* view, uint32_t offset, void* buffer,
                          uint32_t count, uint32_t* read) {
  if (view != nullptr &&
      GuardedCopy(view->base, buffer, view->base + offset, count)) {
    entry.position = offset + count;
    *read = count;
    return 0;
  }
  return ReadBySystem(handle, entry, view != nullptr, buffer, count, read);
}

// A read that the hint or the view does not settle at once: the lock check
// that may ask the kernel, a view that must learn the size or be mapped.
// Out of line, so that the common read stays small.
[[gnu::cold, gnu::noinline]] Status ReadChecked(uint16_t handle,
                                                internal::HandleEntry& entry,
                                                uint32_t offset, void* buffer,
                                                uint32_t count,
                                                uint32_t* read) {
  if (const Status s =
          internal::CheckRegionAccess(handle, entry, offset, count))
    return s;
  const uint64_t end = static_cast<uint64_t>(offset) + count;
  return ReadThrough(handle, entry, Serving(handle, entry, end, true), offset,
                     buffer, count, read);
}

}  // namespace

namespace internal {

void DropView(uint16_t handle) {
  if (handle >= kHandleLimit) return;
  ReadView& view = Layer().views[handle];
  if (view.base != nullptr) munmap(view.base, kViewBytes);
  view = ReadView{};
}

void NoteViewExtent(uint16_t handle, uint32_t end) {
  if (handle >= kHandleLimit) return;
  ReadView& view = Layer().views[handle];
  if (view.base != nullptr && view.known_size < end)
    view.known_size = end < view.mapped ? end : view.mapped;
}

void ForgetViewSizes(dev_t device, ino_t inode) {
  for (ReadView& view : Layer().views) {
    if (view.device == device && view.inode == inode) view.known_size = 0;
  }
}

void LearnViewSize(uint16_t handle) {
  HandleEntry* entry = OpenEntry(handle);
  if (entry == nullptr) return;
  ReadView& view = Layer().views[handle];
  if (view.device != entry->device || view.inode != entry->inode) {
    DropView(handle);  // the handle now names another file
  }
  if (!view.refused) Refresh(handle, *entry, view);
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
  count = internal::FitTransfer(offset, count);
  if (count == 0) return 0;
  if (internal::KnownUnlocked(*entry)) {
    const uint64_t end = static_cast<uint64_t>(offset) + count;
    if (ReadView* view = ViewReady(handle, *entry, end))
      return ReadThrough(handle, *entry, view, offset, buffer, count, read);
  }
  return ReadChecked(handle, *entry, offset, buffer, count, read);
}

void PrefetchViewAt(uint16_t handle, uint32_t offset, uint32_t count) {
  if (handle >= kHandleLimit) return;
  const ReadView& view = Layer().views[handle];
  const uint64_t end = static_cast<uint64_t>(offset) + count;
  if (view.base == nullptr || end > view.known_size) return;
  // A prefetch never faults: a page gone meanwhile is simply not fetched.
  for (uint64_t at = offset; at < end; at += 64)
    __builtin_prefetch(view.base + at);
}

Status WriteViewAt(uint16_t handle, uint32_t offset, const void* buffer,
                   uint32_t count, uint32_t* written) {
  // A write of 0 bytes sets the length: that is WriteAt's alone.
  if (count == 0) return WriteAt(handle, offset, buffer, 0, written);
  *written = 0;
  if (const Status s = internal::SeamCall(seams::Call::kWrite)) {
    return internal::Fail(s);
  }
  internal::HandleEntry* entry = internal::OpenEntry(handle);
  if (entry == nullptr) return internal::Fail(6);
  entry->position = offset;
  if (entry->access == internal::kAccessRead) return internal::Fail(5);
  count = internal::FitTransfer(offset, count);
  count = internal::SeamWriteKeep(count);
  if (count == 0) return 0;
  if (const Status s = CheckAccess(handle, *entry, offset, count)) return s;
  const uint64_t end = static_cast<uint64_t>(offset) + count;
  ReadView* view = ServingNow(handle, *entry, end, false);
  if (view != nullptr && view->writable) {
    if (GuardedCopy(view->base, view->base + offset, buffer, count)) {
      entry->position = static_cast<uint32_t>(end);
      *written = count;
      return 0;
    }
    internal::DropView(handle);
  }
  return internal::SystemWrite(handle, *entry, buffer, count, written);
}

}  // namespace dos
