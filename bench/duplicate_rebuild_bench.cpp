// duplicate_rebuild_bench.cpp - rebuilding an index whose keys repeat, on
// the engine and on SQLite, in one run, with the ratios between them.
//
// Workload: N records (1,000,000 by default) of 16 bytes: the tag, a 2-byte
// binary CODE holding one of 1,000 values (drawn at random with a fixed
// seed) and a 13-byte NAME. Then:
//  - engine: the non-unique index over CODE (a 2-byte integer key) rebuilt
//    with request 67;
//  - SQLite: the same rows in a table, then CREATE INDEX on the code column
//    (synchronous off, as the engine does not sync either);
//  - sort-and-write floor: what any rebuild must do at the least: read the
//    records with one read, sort (key, record number) pairs with std::sort
//    and write the sorted items as 512-byte blocks of 56 in 64 KiB writes.
// The three alternate, 5 times (--runs R); the medians and their ratios
// are printed. Usage: duplicate_rebuild_bench [--runs R] [N]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/core/engine_call.h"

#ifdef HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

using bench::Clock;
using bench::Seconds;

constexpr uint32_t kRecordLength = 16;
constexpr uint32_t kHeaderLength = 32 + 2 * 32 + 1;  // two fields
constexpr int kValues = 1000;

[[noreturn]] void Die(const char* what, long status) {
  std::fprintf(stderr, "duplicate_rebuild_bench: %s failed (%ld)\n", what,
               status);
  std::exit(1);
}

const FieldDescriptor* Fields() {
  static const FieldDescriptor fields[2] = {bench::Field("CODE", 'B', 2),
                                            bench::Field("NAME", 'C', 13)};
  return fields;
}

// The data file with the records of codes, and the index over CODE; the
// engine is left with both open (*data, *index).
void MakeFiles(const std::vector<uint16_t>& codes, uint16_t* data,
               uint16_t* index) {
  if (const uint16_t s = bench::StartEngine();
      s != 0 && s != ERR_ALREADY_STARTED)
    Die("request 0", s);
  if (const uint16_t s = bench::CreateData("DUP.DBF", Fields(), 2))
    Die("request 10", s);
  if (const uint16_t s = bench::OpenData("DUP.DBF", data)) Die("request 11", s);
  if (const uint16_t s =
          bench::CreateIndex("DUP.IX", "CODE", *data, KEY_SHORT_INT))
    Die("request 20", s);
  if (const uint16_t s = bench::OpenIndex("DUP.IX", *data, index))
    Die("request 21", s);
  uint8_t record[kRecordLength];
  std::memset(record, ' ', sizeof record);
  std::memcpy(record + 3, "duplicatekey", 12);
  AccessPack add{};
  add.handle = *data;
  add.recbuffer = record;
  for (const uint16_t code : codes) {
    std::memcpy(record + 1, &code, 2);
    add.func = OP_ADD_RECORD;
    if (EngineCall(&add) != 0) Die("request 32", add.stat);
  }
}

double EngineRebuild(uint16_t index) {
  AccessPack p{};
  p.func = OP_REINDEX;
  p.handle = index;
  const auto start = Clock::now();
  if (EngineCall(&p) != 0) Die("request 67", p.stat);
  return Seconds(start);
}

// Reads the data file's records, sorts their (key, record number) pairs
// and writes them as blocks of 56 items of 7 bytes.
double Floor(const char* data_name, uint32_t n) {
  const int in = open(data_name, O_RDONLY | O_CLOEXEC);
  const int out =
      open("FLOOR.OUT", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0) Die("floor open", errno);
  std::vector<uint8_t> records(size_t{n} * kRecordLength);
  const auto start = Clock::now();
  if (pread(in, records.data(), records.size(), kHeaderLength) !=
      static_cast<ssize_t>(records.size()))
    Die("floor read", errno);
  std::vector<uint64_t> items(n);
  for (uint32_t i = 0; i < n; ++i) {
    uint16_t code;
    std::memcpy(&code, &records[size_t{i} * kRecordLength + 1], 2);
    items[i] = uint64_t{code} << 32 | (i + 1);
  }
  std::sort(items.begin(), items.end());
  constexpr uint32_t kPerBlock = 56, kBlocksPerWrite = 128;
  std::vector<uint8_t> blocks(512 * kBlocksPerWrite);
  uint64_t offset = 512;
  for (uint32_t done = 0; done < n;) {
    std::fill(blocks.begin(), blocks.end(), 0);
    uint32_t b = 0;
    for (; b < kBlocksPerWrite && done < n; ++b) {
      uint8_t* block = &blocks[size_t{b} * 512];
      for (uint32_t k = 0; k < kPerBlock && done < n; ++k, ++done)
        std::memcpy(block + 4 + k * 7, &items[done], 7);
    }
    if (pwrite(out, blocks.data(), size_t{b} * 512,
               static_cast<off_t>(offset)) < 0)
      Die("floor write", errno);
    offset += size_t{b} * 512;
  }
  const double seconds = Seconds(start);
  close(in);
  close(out);
  return seconds;
}

#ifdef HAVE_SQLITE
void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s: %s\n", sql, error);
    std::exit(1);
  }
}

// The rows in a new database; the seconds of CREATE INDEX alone.
double SqliteIndex(const std::vector<uint16_t>& codes, const char* name) {
  sqlite3* db = bench::OpenUnsyncedSqlite(name);
  if (db == nullptr) Die("sqlite3_open", 0);
  Exec(db, "CREATE TABLE t(code INTEGER, name TEXT)");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, 'duplicatekey')", -1, &insert,
                     nullptr);
  Exec(db, "BEGIN");
  for (const uint16_t code : codes) {
    sqlite3_bind_int(insert, 1, code);
    if (sqlite3_step(insert) != SQLITE_DONE) Die("sqlite insert", 0);
    sqlite3_reset(insert);
  }
  Exec(db, "COMMIT");
  sqlite3_finalize(insert);
  const auto start = Clock::now();
  Exec(db, "CREATE INDEX tc ON t(code)");
  const double seconds = Seconds(start);
  sqlite3_close(db);
  return seconds;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  uint32_t n = 1000000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else
      n = static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10));
  }
  std::mt19937 random(20270101);
  std::vector<uint16_t> codes(n);
  for (uint16_t& c : codes) c = static_cast<uint16_t>(random() % kValues);

  bench::ScratchDir scratch;
  if (!scratch.Enter(
          (std::filesystem::temp_directory_path() / "dupbench.XXXXXX")
              .string()))
    Die("mkdtemp", 0);
  uint16_t data = 0, index = 0;
  MakeFiles(codes, &data, &index);
  std::vector<double> engine, floor, sqlite;
  for (int r = 0; r < runs; ++r) {
    engine.push_back(EngineRebuild(index));
    floor.push_back(Floor("DUP.DBF", n));
#ifdef HAVE_SQLITE
    const std::string name = "dup" + std::to_string(r) + ".sqlite";
    sqlite.push_back(SqliteIndex(codes, name.c_str()));
    std::filesystem::remove(name);
#endif
  }
  bench::StopEngine();
  scratch.Leave();

  const double e = bench::Median(engine), f = bench::Median(floor);
  std::printf("rebuild of %u records, %d key values, medians of %d runs\n", n,
              kValues, runs);
  std::printf("engine request 67:     %.4f s\n", e);
  std::printf("sort-and-write floor:  %.4f s\n", f);
  std::printf("floor / engine:        %.2fx\n", f / e);
#ifdef HAVE_SQLITE
  const double q = bench::Median(sqlite);
  std::printf("sqlite CREATE INDEX:   %.4f s\n", q);
  std::printf("sqlite / engine:       %.2fx\n", q / e);
#else
  std::printf("sqlite: not found, skipped\n");
#endif
  return 0;
}
