// Data files, in one run:
//  - 1,000,000 adds of 16-byte records, one request 32 each, against the
//    floor of one positioned 16-byte write per record, and against
//    shapelib's DBFCreate / DBFWrite*Attribute on the same layout;
//  - the cost of one add as the file grows: 1M, 4M and 16M adds of 16-byte
//    records and 1M adds of 1,000-byte records, in ns per record and as a
//    ratio to the first (the appends keep going through the mapping as the
//    file grows past any fixed window);
//  - packing 1,000,000 records with every other one deleted (request 36),
//    with the bytes it moved, against packing in place with pread/pwrite in
//    the same 32 KiB chunks (what the failure-safe pack adds: its progress
//    and the bytes it saves). pack_bench compares it with 1 MiB transfers.
// Each figure is the better of two alternating rounds. Usage:
// data_bench [records]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/core/engine_call.h"

#ifdef HAVE_SHAPELIB
#include <shapefil.h>
#endif

namespace {

constexpr uint32_t kHeaderLength = 97;
constexpr uint32_t kRecordLength = 16;

using bench::Seconds;

void Check(uint16_t status, const char* what) {
  if (status != 0) {
    std::fprintf(stderr, "%s failed: %u\n", what, status);
    std::exit(1);
  }
}

void MakeRecord(long i, bool deleted, char* record) {
  std::memset(record, ' ', kRecordLength);
  record[0] = deleted ? '*' : ' ';
  const int32_t number = static_cast<int32_t>(i);
  std::memcpy(record + 1, &number, 4);
  char name[32];
  const int n = std::snprintf(name, sizeof name, "N%ld", i);
  std::memcpy(record + 5, name, static_cast<size_t>(std::min(n, 11)));
}

uint16_t OpenData(const std::string& name) {
  uint16_t handle = 0;
  Check(bench::OpenData(name.c_str(), &handle), "open");
  return handle;
}

void CloseData(uint16_t handle) {
  HandlePack close{};
  close.func = OP_CLOSE_DATA;
  close.handle = handle;
  Check(EngineCall(&close), "close");
}

// A new data file of the speed-test layout with count records, every
// other one deleted when asked; returns the seconds of the adds and close.
double EngineAdds(const std::string& name, long count,
                  bool every_other_deleted) {
  Check(bench::CreateData(name.c_str(), bench::CodeFields(), 2, 255), "create");
  const uint16_t handle = OpenData(name);
  char record[kRecordLength];
  AccessPack add{};
  add.handle = handle;
  add.recbuffer = record;
  const auto start = bench::Clock::now();
  for (long i = 0; i < count; ++i) {
    MakeRecord(i, every_other_deleted && i % 2 == 1, record);
    add.func = OP_ADD_RECORD;
    Check(EngineCall(&add), "add");
  }
  CloseData(handle);
  return Seconds(start);
}

// count adds (request 32) of length-byte records to a new data file of
// fields of 255 bytes and one for the rest; the seconds of the adds and the
// close.
double EngineAddsOfLength(const std::string& name, long count,
                          uint32_t length) {
  FieldDescriptor fields[8];
  uint16_t n = 0;
  for (uint32_t left = length - 1; left > 0; ++n) {
    const uint32_t width = std::min<uint32_t>(left, 255);
    const char field_name[] = {'F', static_cast<char>('0' + n), '\0'};
    fields[n] = bench::Field(field_name, 'C', static_cast<uint8_t>(width));
    left -= width;
  }
  Check(bench::CreateData(name.c_str(), fields, n, 255), "create");
  const uint16_t handle = OpenData(name);
  std::vector<char> record(length, ' ');
  AccessPack add{};
  add.handle = handle;
  add.recbuffer = record.data();
  const auto start = bench::Clock::now();
  for (long i = 0; i < count; ++i) {
    std::memcpy(record.data() + 1, &i, sizeof i);
    add.func = OP_ADD_RECORD;
    Check(EngineCall(&add), "add");
  }
  CloseData(handle);
  return Seconds(start);
}

void AppendScaling(const std::string& name) {
  struct Case {
    long count;
    uint32_t length;
  } cases[] = {{1000000, 16}, {4000000, 16}, {16000000, 16}, {1000000, 1000}};
  std::printf("adds as the file grows (request 32 + close, ns per record):\n");
  double first = 0;
  for (const Case& c : cases) {
    double best = 1e9;
    for (int round = 0; round < (c.count > 1000000 ? 1 : 2); ++round) {
      unlink(name.c_str());
      best = std::min(best, EngineAddsOfLength(name, c.count, c.length));
    }
    unlink(name.c_str());
    const double ns = best * 1e9 / static_cast<double>(c.count);
    if (first == 0) first = ns;
    std::printf("  %8ld x %4u bytes (%5.0f MiB): %7.1f ns, ratio %.2f\n",
                c.count, c.length,
                static_cast<double>(c.count) * c.length / (1 << 20), ns,
                ns / first);
  }
}

double PwriteAdds(const std::string& name, long count) {
  const int fd =
      open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) std::exit(1);
  char record[kRecordLength];
  const auto start = bench::Clock::now();
  for (long i = 0; i < count; ++i) {
    MakeRecord(i, false, record);
    if (pwrite(fd, record, kRecordLength, kHeaderLength + i * kRecordLength) !=
        16) {
      std::exit(1);
    }
  }
  close(fd);
  return Seconds(start);
}

#ifdef HAVE_SHAPELIB
// The same 16-byte records through shapelib: an integer field of 4 and a
// string field of 11 (shapelib has no raw binary field).
double ShapelibAdds(const std::string& name, long count) {
  DBFHandle dbf = DBFCreate(name.c_str());
  if (dbf == nullptr || DBFAddField(dbf, "CODENUMBER", FTInteger, 4, 0) < 0 ||
      DBFAddField(dbf, "CODENAME", FTString, 11, 0) < 0) {
    std::exit(1);
  }
  char record[kRecordLength];
  const auto start = bench::Clock::now();
  for (long i = 0; i < count; ++i) {
    MakeRecord(i, false, record);
    char name[12];
    std::memcpy(name, record + 5, 11);
    name[11] = '\0';
    if (!DBFWriteIntegerAttribute(dbf, static_cast<int>(i), 0,
                                  static_cast<int>(i % 10000)) ||
        !DBFWriteStringAttribute(dbf, static_cast<int>(i), 1, name)) {
      std::exit(1);
    }
  }
  DBFClose(dbf);
  return Seconds(start);
}
#endif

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

struct PackFigures {
  double seconds;
  IoBytes moved;
};

PackFigures EnginePack(const std::string& name) {
  const uint16_t handle = OpenData(name);
  AccessPack pack{};
  pack.func = OP_PACK_RECORDS;
  pack.handle = handle;
  const IoBytes before = ProcessIo();
  const auto start = bench::Clock::now();
  Check(EngineCall(&pack), "pack");
  const double seconds = Seconds(start);
  const IoBytes after = ProcessIo();
  CloseData(handle);
  return {seconds, {after.read - before.read, after.written - before.written}};
}

// Packing in place as the file layout allows it at the least: 32 KiB
// chunks read once, the live records written once, the file cut, the
// header and the marker written.
PackFigures InPlacePack(const std::string& name) {
  const int fd = open(name.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) std::exit(1);
  const IoBytes before = ProcessIo();
  const auto start = bench::Clock::now();
  uint8_t header[32];
  if (pread(fd, header, 32, 0) != 32) std::exit(1);
  uint32_t count;
  std::memcpy(&count, header + 4, 4);
  constexpr uint32_t kChunk = 32768 / kRecordLength;
  std::vector<uint8_t> buffer(kChunk * kRecordLength);
  off_t read_at = kHeaderLength, write_at = kHeaderLength;
  uint32_t kept = 0;
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = std::min(kChunk, count - done);
    if (pread(fd, buffer.data(), n * kRecordLength, read_at) !=
        n * kRecordLength)
      std::exit(1);
    read_at += n * kRecordLength;
    done += n;
    uint32_t live = 0;
    for (uint32_t i = 0; i < n; ++i) {
      if (buffer[i * kRecordLength] == '*') continue;
      if (live != i) {
        std::memmove(&buffer[live * kRecordLength], &buffer[i * kRecordLength],
                     kRecordLength);
      }
      ++live;
    }
    if (live > 0 &&
        pwrite(fd, buffer.data(), live * kRecordLength, write_at) < 0)
      std::exit(1);
    write_at += live * kRecordLength;
    kept += live;
  }
  if (ftruncate(fd, write_at) != 0) std::exit(1);
  std::memcpy(header + 4, &kept, 4);
  const uint8_t marker = 0x1A;
  if (pwrite(fd, header, 32, 0) != 32 || pwrite(fd, &marker, 1, write_at) != 1)
    std::exit(1);
  const double seconds = Seconds(start);
  const IoBytes after = ProcessIo();
  close(fd);
  return {seconds, {after.read - before.read, after.written - before.written}};
}

void CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
}

}  // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 1000000;
  Check(bench::StartEngine(), "start-up");
  const std::string base = bench::RunFileStem("data_bench");
  const std::string engine_file = base + ".DBF", floor_file = base + ".pwrite";
  const std::string shapelib_file = base + ".shp.dbf";

  double engine = 1e9, floor = 1e9, shapelib = 1e9;
  for (int round = 0; round < 2; ++round) {
    unlink(engine_file.c_str());
    unlink(floor_file.c_str());
    unlink(shapelib_file.c_str());
    floor = std::min(floor, PwriteAdds(floor_file, count));
    engine = std::min(engine, EngineAdds(engine_file, count, false));
#ifdef HAVE_SHAPELIB
    shapelib = std::min(shapelib, ShapelibAdds(shapelib_file, count));
#endif
  }
  std::printf("adds of 16-byte records: %ld\n", count);
  std::printf("request 32 (+ close):   %.3f s (%.2f us each)\n", engine,
              engine * 1e6 / count);
  std::printf("pwrite floor:           %.3f s (%.2f us each)\n", floor,
              floor * 1e6 / count);
  std::printf("ratio engine / pwrite:  %.3f\n", engine / floor);
#ifdef HAVE_SHAPELIB
  std::printf("shapelib DBFWrite*:     %.3f s (%.2f us each)\n", shapelib,
              shapelib * 1e6 / count);
  std::printf("ratio engine / shapelib: %.3f\n", engine / shapelib);
#else
  std::printf("shapelib: not found, skipped\n");
#endif

  AppendScaling(engine_file);

  const std::string source = base + ".source.DBF";
  unlink(source.c_str());
  (void)EngineAdds(source, count, true);
  PackFigures ours{1e9, {}}, in_place{1e9, {}};
  for (int round = 0; round < 2; ++round) {
    CopyFile(source, engine_file);
    CopyFile(source, floor_file);
    const PackFigures a = InPlacePack(floor_file);
    const PackFigures b = EnginePack(engine_file);
    if (a.seconds < in_place.seconds) in_place = a;
    if (b.seconds < ours.seconds) ours = b;
  }
  std::ifstream x(engine_file, std::ios::binary),
      y(floor_file, std::ios::binary);
  const std::string packed_a((std::istreambuf_iterator<char>(x)), {});
  std::string packed_b((std::istreambuf_iterator<char>(y)), {});
  packed_b.replace(1, 3, packed_a.substr(1, 3));  // only the date differs
  const long long file_bytes = static_cast<long long>(count) * kRecordLength;
  std::printf("pack of %ld records, every other deleted (%lld record bytes):\n",
              count, file_bytes);
  std::printf("request 36:             %.3f s, read %lld B, written %lld B\n",
              ours.seconds, ours.moved.read, ours.moved.written);
  std::printf("in place, pread/pwrite: %.3f s, read %lld B, written %lld B\n",
              in_place.seconds, in_place.moved.read, in_place.moved.written);
  std::printf("ratio engine / in place: %.3f\n",
              ours.seconds / in_place.seconds);
  std::printf("same result as in place: %s\n",
              packed_a == packed_b ? "yes" : "NO");
  for (const std::string& f : {engine_file, floor_file, shapelib_file, source})
    unlink(f.c_str());
  return packed_a == packed_b ? 0 : 1;
}
