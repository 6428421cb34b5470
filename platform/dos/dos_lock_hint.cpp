// dos_lock_hint.cpp - a hint, shared by all programs, of which files may
// hold region locks, so that reads and writes of the others cost no system
// call.
//
// A file of 65,536 counters under /dev/shm, mapped shared by every program
// that uses the layer and created by the first. A file's counter is chosen
// by its device and inode; files that share a counter only make each other
// ask the kernel more often. The kernel's locks stay the truth; the hint only
// says when asking is needless.
//
// Invariant: a counter is never below the number of region locks held on its
// files. A holder raises it before taking a lock and lowers it after the
// lock is gone, so a reader that sees 0 knows no lock exists. A program that
// dies holding locks leaves its counts behind: its files are then asked
// about needlessly, never wrongly. When the file cannot be made or mapped,
// every file counts as possibly locked.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "platform/dos/dos_internal.h"

namespace dos::internal {

namespace {

constexpr char kHintPath[] = "/dev/shm/dos-stand-in-lock-hint.v1";
constexpr uint32_t kCounters = 65536;
constexpr off_t kHintBytes = kCounters * sizeof(uint32_t);
static_assert(std::atomic_ref<uint32_t>::is_always_lock_free,
              "the counters are shared between programs");

uint32_t* Counters() {
  LayerState& layer = Layer();
  if (layer.lock_hint_tried) return layer.lock_hint;
  layer.lock_hint_tried = true;
  const char* path =
      layer.lock_hint_path.empty() ? kHintPath : layer.lock_hint_path.c_str();
  const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return nullptr;
  (void)fchmod(fd, 0666);  // every user's programs share it
  struct stat st {};
  // Growing to the full size is harmless when several programs race at it.
  if (fstat(fd, &st) != 0 ||
      (st.st_size < kHintBytes && ftruncate(fd, kHintBytes) != 0)) {
    close(fd);
    return nullptr;
  }
  void* map =
      mmap(nullptr, kHintBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (map == MAP_FAILED) return nullptr;
  layer.lock_hint = static_cast<uint32_t*>(map);
  return layer.lock_hint;
}

uint32_t Slot(dev_t device, ino_t inode) {
  uint64_t h = static_cast<uint64_t>(inode) * 0x9E3779B97F4A7C15u;
  h ^= static_cast<uint64_t>(device) * 0xC2B2AE3D27D4EB4Fu;
  return static_cast<uint32_t>(h >> 48);  // 16 bits: kCounters slots
}

}  // namespace

void HintRaise(dev_t device, ino_t inode) {
  uint32_t* counters = Counters();
  if (counters == nullptr) return;
  std::atomic_ref<uint32_t>(counters[Slot(device, inode)])
      .fetch_add(1, std::memory_order_seq_cst);
}

void HintLower(dev_t device, ino_t inode) {
  uint32_t* counters = Counters();
  if (counters == nullptr) return;
  std::atomic_ref<uint32_t> counter(counters[Slot(device, inode)]);
  uint32_t now = counter.load();
  while (now != 0 && !counter.compare_exchange_weak(now, now - 1)) {
  }
}

void UseHintFile(const char* path) {
  LayerState& layer = Layer();
  if (layer.lock_hint != nullptr) munmap(layer.lock_hint, kHintBytes);
  layer.lock_hint = nullptr;
  layer.lock_hint_tried = false;
  layer.lock_hint_path = path == nullptr ? "" : path;
  for (HandleEntry& entry : layer.handles) entry.hint_counter = nullptr;
}

bool HintMayBeLocked(HandleEntry& entry) {
  uint32_t* counter = entry.hint_counter;
  if (counter == nullptr) {
    uint32_t* counters = Counters();
    if (counters == nullptr) return true;
    counter = &counters[Slot(entry.device, entry.inode)];
    entry.hint_counter = counter;
  }
  return std::atomic_ref<uint32_t>(*counter).load(std::memory_order_seq_cst) !=
         0;
}

}  // namespace dos::internal
