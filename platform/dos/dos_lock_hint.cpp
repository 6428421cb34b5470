// dos_lock_hint.cpp - a hint, shared by all programs, of which files may
// hold region locks, so that reads and writes of the others cost no system
// call; and beside it a wake-up word per file, so that a program waiting for
// another's lock goes on as soon as a lock on the file is given back instead
// of sleeping the whole delay.
//
// A file under /dev/shm, mapped shared by every program that uses the layer
// and created by the first: 65,536 counters, then as many wake-up words,
// then as many counts of waiters. A file's slot is chosen by its device and
// inode; files that share a slot only make each other ask the kernel more
// often, or wake each other for nothing. The kernel's locks stay the truth;
// the hint only says when asking is needless, the words only when asking
// again is worth it.
//
// Invariant: a counter is never below the number of region locks held on its
// files. A holder raises it before taking a lock and lowers it after the
// lock is gone, so a reader that sees 0 knows no lock exists. A program that
// dies holding locks leaves its counts behind: its files are then asked
// about needlessly, never wrongly. When the file cannot be made or mapped,
// every file counts as possibly locked and waits sleep the whole delay.
//
// Wake-ups: a program that gives a lock back raises the file's word after
// the kernel has released it. A waiter reads the word before each try and,
// refused, sleeps only while the word still holds what it read (a futex wait
// with the delay as its bound): a lock given back after the read ends the
// wait, one given back before it was already seen by the try. One of those
// asleep (the first to wait) is woken when the slot's count says there are
// any: waking them all cost the unlocking program a wake-up of each at every
// unlock, most of them only to find the lock taken again. The wake comes at
// once or, while the program holds its wake-ups (HoldWakes), when it
// releases them: a program giving back a chain of locks wakes at the end of
// the chain, not at its first file, where a woken waiter would take that file
// and then wait for the rest. A waiter killed in its wait leaves its count
// behind: unlocks of its slot then wake nobody at the cost of a call.
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/dos/dos_internal.h"

namespace dos::internal {

namespace {

constexpr char kHintPath[] = "/dev/shm/dos-stand-in-lock-hint.v1";
constexpr uint32_t kCounters = 65536;
// The counters, the wake-up words, the counts of waiters.
constexpr uint32_t kWords = 3 * kCounters;
constexpr off_t kHintBytes = kWords * sizeof(uint32_t);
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

std::atomic_ref<uint32_t> Word(uint32_t* words, uint32_t index) {
  return std::atomic_ref<uint32_t>(words[index]);
}

void WakeDue(uint32_t* words) {
  std::vector<uint32_t>& due = Layer().wakes_due;
  for (const uint32_t slot : due)
    (void)syscall(SYS_futex, &words[kCounters + slot], FUTEX_WAKE, 1, nullptr,
                  nullptr, 0);
  due.clear();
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

void HintGiveBack(dev_t device, ino_t inode) {
  HintLower(device, inode);
  uint32_t* words = Counters();
  if (words == nullptr) return;
  const uint32_t slot = Slot(device, inode);
  LayerState& layer = Layer();
  Word(words, kCounters + slot).fetch_add(1, std::memory_order_seq_cst);
  // A waiter counted later read the word after it was raised.
  if (Word(words, 2 * kCounters + slot).load(std::memory_order_seq_cst) != 0)
    layer.wakes_due.push_back(slot);
  if (!layer.wakes_held) WakeDue(words);
}

UnlockWatch WatchUnlocks(const HandleEntry& entry) {
  UnlockWatch watch{};
  uint32_t* words = entry.remote ? nullptr : Counters();
  if (words == nullptr) return watch;
  const uint32_t slot = Slot(entry.device, entry.inode);
  watch.word = &words[kCounters + slot];
  watch.waiting = &words[2 * kCounters + slot];
  watch.seen = std::atomic_ref<uint32_t>(*watch.word).load();
  return watch;
}

void AwaitUnlock(UnlockWatch& watch) {
  if (watch.word == nullptr) {
    SharingDelay();
    return;
  }
  if (!watch.counted) {
    std::atomic_ref<uint32_t>(*watch.waiting).fetch_add(1);
    watch.counted = true;
  }
  const uint32_t ms = Layer().sharing_delay;
  struct timespec until {};
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += static_cast<time_t>(ms / 1000);
  until.tv_nsec += static_cast<long>(ms % 1000) * 1000000;
  if (until.tv_nsec >= 1000000000) {
    until.tv_nsec -= 1000000000;
    ++until.tv_sec;
  }
  // Ends when woken, when the word no longer holds what was seen, or at the
  // bound (an absolute one: a signal does not make the wait longer). A
  // system that refuses the wait gets the plain delay.
  long waited;
  do {
    waited = syscall(SYS_futex, watch.word, FUTEX_WAIT_BITSET, watch.seen,
                     &until, nullptr, FUTEX_BITSET_MATCH_ANY);
  } while (waited != 0 && errno == EINTR);
  if (waited != 0 && errno != ETIMEDOUT && errno != EAGAIN) SharingDelay();
  watch.seen = std::atomic_ref<uint32_t>(*watch.word).load();
}

void EndWatch(UnlockWatch& watch) {
  if (!watch.counted) return;
  std::atomic_ref<uint32_t> waiting(*watch.waiting);
  uint32_t now = waiting.load();
  while (now != 0 && !waiting.compare_exchange_weak(now, now - 1)) {
  }
  watch.counted = false;
}

void UseHintFile(const char* path) {
  LayerState& layer = Layer();
  if (layer.lock_hint != nullptr) munmap(layer.lock_hint, kHintBytes);
  layer.lock_hint = nullptr;
  layer.lock_hint_tried = false;
  layer.lock_hint_path = path == nullptr ? "" : path;
  layer.wakes_due.clear();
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

namespace dos {

void HoldWakes() { internal::Layer().wakes_held = true; }

void ReleaseWakes() {
  internal::LayerState& layer = internal::Layer();
  layer.wakes_held = false;
  if (!layer.wakes_due.empty()) internal::WakeDue(layer.lock_hint);
}

}  // namespace dos
