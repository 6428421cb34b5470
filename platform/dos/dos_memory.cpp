// dos_memory.cpp - global memory: zero-filled heap blocks, and the size of
// the largest block the machine could hand out now.
//
// The largest free block is the smaller of 983,040 bytes (what a 16-bit
// global heap reports at most) and the memory the machine has available
// (MemAvailable), lowered further by a seam.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos_internal.h"

namespace dos {

using internal::Layer;

namespace {

constexpr uint32_t kLargestBlock = 983040;

// Bytes the machine can give without swapping, or 0 when unknown.
uint64_t MachineAvailable() {
  FILE* meminfo = std::fopen("/proc/meminfo", "re");
  if (meminfo != nullptr) {
    char line[128];
    unsigned long long kib = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, meminfo) != nullptr)
      found = std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1;
    std::fclose(meminfo);
    if (found) return static_cast<uint64_t>(kib) * 1024;
  }
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long page = sysconf(_SC_PAGESIZE);
  return pages > 0 && page > 0 ? static_cast<uint64_t>(pages) * page : 0;
}

}  // namespace

Status GlobalAlloc(uint32_t bytes, void** block) {
  internal::SeamState& s = Layer().seams;
  ++s.allocs;
  if (s.armed && s.fail_alloc_at != 0 && s.fail_alloc_at == s.allocs) {
    s.fail_alloc_at = 0;
    return s.fail_alloc_status;
  }
  void* memory = std::calloc(bytes == 0 ? 1 : bytes, 1);
  if (memory == nullptr) return 8;
  *block = memory;
  return 0;
}

void GlobalFree(void* block) { std::free(block); }

uint32_t LargestFree() {
  uint64_t bytes = MachineAvailable();
  if (bytes == 0 || bytes > kLargestBlock) bytes = kLargestBlock;
  const internal::SeamState& s = Layer().seams;
  if (s.armed && s.largest_free_capped && s.largest_free < bytes)
    bytes = s.largest_free;
  return static_cast<uint32_t>(bytes);
}

}  // namespace dos
