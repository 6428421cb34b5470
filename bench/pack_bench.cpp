// pack_bench.cpp - packing a data file whose every other record is deleted,
// on the engine and as a plain rewrite, in one run, with the ratio.
//
// Workload: N records (1,000,000 by default) of the speed test's layout, the
// even-numbered ones deleted. Then, each on its own copy of that file:
//  - engine: request 36 (crash-safe: a killed pack is finished or undone by
//    the next open);
//  - plain rewrite: the least any pack must do, with no safety at all: the
//    records read in 1 MiB transfers, each chunk compacted and its live
//    records written back in place in one transfer, the file cut, the
//    header and the end-of-file marker written.
// Both results are compared byte for byte (the dates aside). The two
// alternate, 7 times (--runs R); the medians, the bytes each moved and the
// ratio are printed. Usage: pack_bench [--runs R] [N]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/core/engine_call.h"

namespace {

using bench::Clock;
using bench::Seconds;

constexpr uint32_t kHeaderLength = 97;
constexpr uint32_t kRecordLength = 16;
constexpr uint32_t kFloorTransfer = 1 << 20;

[[noreturn]] void Die(const char* what, long status) {
  std::fprintf(stderr, "pack_bench: %s failed (%ld)\n", what, status);
  std::exit(1);
}

void MakeSource(const char* name, uint32_t n) {
  if (const uint16_t s = bench::CreateData(name, bench::CodeFields(), 2, 255))
    Die("request 10", s);
  uint16_t handle = 0;
  if (const uint16_t s = bench::OpenData(name, &handle)) Die("request 11", s);
  uint8_t record[kRecordLength];
  AccessPack p{};
  p.handle = handle;
  p.recbuffer = record;
  for (uint32_t i = 0; i < n; ++i) {
    std::memset(record, ' ', sizeof record);
    record[0] = i % 2 == 1 ? '*' : ' ';
    std::memcpy(record + 1, &i, 4);
    std::snprintf(reinterpret_cast<char*>(record + 5), 11, "N%u", i);
    p.func = OP_ADD_RECORD;
    if (EngineCall(&p) != 0) Die("request 32", p.stat);
  }
  HandlePack close{};
  close.func = OP_CLOSE_DATA;
  close.handle = handle;
  if (EngineCall(&close) != 0) Die("request 12", close.stat);
}

// Bytes this process has read and written through system calls so far.
struct IoBytes {
  long long read = 0, written = 0;
};
IoBytes ProcessIo() {
  IoBytes io;
  std::ifstream in("/proc/self/io");
  for (std::string key; in >> key;) {
    long long value = 0;
    in >> value;
    if (key == "rchar:") io.read = value;
    if (key == "wchar:") io.written = value;
  }
  return io;
}

struct Figures {
  double seconds;
  IoBytes moved;
};

Figures EnginePack(const char* name) {
  uint16_t handle = 0;
  if (const uint16_t s = bench::OpenData(name, &handle)) Die("request 11", s);
  AccessPack pack{};
  pack.func = OP_PACK_RECORDS;
  pack.handle = handle;
  const IoBytes before = ProcessIo();
  const auto start = Clock::now();
  if (EngineCall(&pack) != 0) Die("request 36", pack.stat);
  const double seconds = Seconds(start);
  const IoBytes after = ProcessIo();
  HandlePack close{};
  close.func = OP_CLOSE_DATA;
  close.handle = handle;
  if (EngineCall(&close) != 0) Die("request 12", close.stat);
  return {seconds, {after.read - before.read, after.written - before.written}};
}

Figures PlainRewrite(const char* name) {
  const int fd = open(name, O_RDWR | O_CLOEXEC);
  if (fd < 0) Die("open", errno);
  std::vector<uint8_t> buffer(kFloorTransfer);
  const IoBytes before = ProcessIo();
  const auto start = Clock::now();
  uint8_t header[32];
  if (pread(fd, header, 32, 0) != 32) Die("pread", errno);
  uint32_t count;
  std::memcpy(&count, header + 4, 4);
  constexpr uint32_t kChunk = kFloorTransfer / kRecordLength;
  off_t read_at = kHeaderLength, write_at = kHeaderLength;
  uint32_t kept = 0;
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = std::min(kChunk, count - done);
    if (pread(fd, buffer.data(), n * kRecordLength, read_at) !=
        n * kRecordLength)
      Die("pread", errno);
    read_at += n * kRecordLength;
    done += n;
    uint32_t live = 0;
    for (uint32_t i = 0; i < n; ++i) {
      if (buffer[i * kRecordLength] == '*') continue;
      if (live != i)
        std::memcpy(&buffer[live * kRecordLength], &buffer[i * kRecordLength],
                    kRecordLength);
      ++live;
    }
    if (live > 0 &&
        pwrite(fd, buffer.data(), live * kRecordLength, write_at) < 0)
      Die("pwrite", errno);
    write_at += live * kRecordLength;
    kept += live;
  }
  if (ftruncate(fd, write_at) != 0) Die("ftruncate", errno);
  std::memcpy(header + 4, &kept, 4);
  const uint8_t marker = 0x1A;
  if (pwrite(fd, header, 32, 0) != 32 || pwrite(fd, &marker, 1, write_at) != 1)
    Die("pwrite", errno);
  const double seconds = Seconds(start);
  const IoBytes after = ProcessIo();
  close(fd);
  return {seconds, {after.read - before.read, after.written - before.written}};
}

std::string Contents(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 7;
  uint32_t n = 1000000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else
      n = static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10));
  }
  bench::ScratchDir scratch;
  if (!scratch.Enter(
          (std::filesystem::temp_directory_path() / "packbench.XXXXXX")
              .string()))
    Die("mkdtemp", 0);
  if (const uint16_t s = bench::StartEngine(); s != 0) Die("request 0", s);
  MakeSource("SOURCE.DBF", n);
  std::vector<double> engine, plain;
  Figures ours{}, floor{};
  bool same = true;
  for (int r = 0; r < runs; ++r) {
    std::filesystem::copy_file(
        "SOURCE.DBF", "ENGINE.DBF",
        std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(
        "SOURCE.DBF", "PLAIN.DBF",
        std::filesystem::copy_options::overwrite_existing);
    if (r % 2 == 0) {
      ours = EnginePack("ENGINE.DBF");
      floor = PlainRewrite("PLAIN.DBF");
    } else {
      floor = PlainRewrite("PLAIN.DBF");
      ours = EnginePack("ENGINE.DBF");
    }
    engine.push_back(ours.seconds);
    plain.push_back(floor.seconds);
    std::string a = Contents("ENGINE.DBF"), b = Contents("PLAIN.DBF");
    if (a.size() > 4 && b.size() > 4)
      b.replace(1, 3, a.substr(1, 3));  // only the date differs
    same = same && a == b;
  }
  bench::StopEngine();
  scratch.Leave();

  const double e = bench::Median(engine), p = bench::Median(plain);
  std::printf("pack of %u records, every other deleted, medians of %d runs\n",
              n, runs);
  std::printf("engine request 36:        %.4f s, read %lld B, written %lld B\n",
              e, ours.moved.read, ours.moved.written);
  std::printf("plain rewrite, 1 MiB:     %.4f s, read %lld B, written %lld B\n",
              p, floor.moved.read, floor.moved.written);
  std::printf("engine / plain rewrite:   %.2fx\n", e / p);
  std::printf("same result as the rewrite: %s\n", same ? "yes" : "NO");
  return same ? 0 : 1;
}
