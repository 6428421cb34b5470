// record_walk_bench.cpp - a walk in key order that reads every record, on
// the engine and on LMDB, in one run, with the ratio between them.
//
// Workload: N records (1,000,000 by default) of the speed test's layout
// (16 bytes, a signed 32-bit CODENUMBER, an 11-byte CODENAME) with unique
// keys, and the unique index over CODENUMBER rebuilt. Twice: keys added in
// ascending order (the speed test's: the walk reads the records in file
// order) and shuffled (every step reads a record somewhere else).
//  - engine: request 60, then request 62 until the end of the index: each
//    step gives the key and copies the record into the record buffer;
//  - LMDB: the same keys mapped to the same 16-byte records (MDB_INTEGERKEY,
//    no sync), walked with a cursor (MDB_FIRST, then MDB_NEXT), each key and
//    record copied out as the engine copies them.
// The two alternate, 5 times (--runs R); the medians and the ratio are
// printed for each order (--only ascending|shuffled: one of them). Usage:
// record_walk_bench [--runs R] [--only ORDER] [N]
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

#ifdef HAVE_LMDB
#include <lmdb.h>
#endif

namespace {

using bench::Clock;
using bench::Seconds;

constexpr uint32_t kRecordLength = 16;

[[noreturn]] void Die(const char* what, long status) {
  std::fprintf(stderr, "record_walk_bench: %s failed (%ld)\n", what, status);
  std::exit(1);
}

void MakeRecord(int32_t key, uint8_t* record) {
  std::memset(record, ' ', kRecordLength);
  std::memcpy(record + 1, &key, 4);
  std::snprintf(reinterpret_cast<char*>(record + 5), 11, "N%d", key);
}

// The data file and its rebuilt index; *index is left open.
void MakeEngineFiles(const std::vector<int32_t>& keys, uint16_t* index) {
  if (const uint16_t s = bench::StartEngine();
      s != 0 && s != ERR_ALREADY_STARTED)
    Die("request 0", s);
  uint16_t data = 0;
  if (const uint16_t s =
          bench::CreateData("WALK.DBF", bench::CodeFields(), 2, 0xFF))
    Die("request 10", s);
  if (const uint16_t s = bench::OpenData("WALK.DBF", &data))
    Die("request 11", s);
  if (const uint16_t s =
          bench::CreateIndex("WALK.IX", "CODENUMBER", data,
                             KEY_UNIQUE | KEY_LONG_INT | KEY_SIGNED))
    Die("request 20", s);
  if (const uint16_t s = bench::OpenIndex("WALK.IX", data, index))
    Die("request 21", s);
  uint8_t record[kRecordLength];
  AccessPack p{};
  p.handle = data;
  p.recbuffer = record;
  for (const int32_t key : keys) {
    MakeRecord(key, record);
    p.func = OP_ADD_RECORD;
    if (EngineCall(&p) != 0) Die("request 32", p.stat);
  }
  p.handle = *index;
  p.func = OP_REINDEX;
  if (EngineCall(&p) != 0) Die("request 67", p.stat);
}

// The seconds of the walk; *sum gets a sum over the records read.
double EngineWalk(uint16_t index, size_t expected, uint64_t* sum) {
  uint8_t key[64] = {};
  uint8_t record[kRecordLength];
  AccessPack p{};
  p.handle = index;
  p.keybuffer = key;
  p.recbuffer = record;
  size_t seen = 0;
  uint64_t total = 0;
  const auto start = Clock::now();
  p.func = OP_GET_FIRST;
  for (uint16_t s = EngineCall(&p); s == 0; s = EngineCall(&p)) {
    total += record[1] + key[0];
    ++seen;
    p.func = OP_GET_NEXT;
  }
  const double seconds = Seconds(start);
  if (seen != expected || p.stat != ERR_END_OF_INDEX) Die("walk", p.stat);
  *sum = total;
  return seconds;
}

#ifdef HAVE_LMDB
void Check(int rc, const char* what) {
  if (rc != 0) {
    std::fprintf(stderr, "lmdb: %s: %s\n", what, mdb_strerror(rc));
    std::exit(1);
  }
}

struct Lmdb {
  MDB_env* env = nullptr;
  MDB_dbi dbi = 0;
  explicit Lmdb(const char* dir, const std::vector<int32_t>& keys) {
    std::filesystem::create_directory(dir);
    Check(mdb_env_create(&env), "env_create");
    Check(mdb_env_set_mapsize(env, size_t{1} << 30), "set_mapsize");
    Check(mdb_env_open(env, dir, MDB_NOSYNC, 0644), "env_open");
    MDB_txn* txn = nullptr;
    Check(mdb_txn_begin(env, nullptr, 0, &txn), "txn_begin");
    Check(mdb_dbi_open(txn, nullptr, MDB_INTEGERKEY, &dbi), "dbi_open");
    uint8_t record[kRecordLength];
    for (const int32_t key : keys) {
      // Integer keys order as native unsigned numbers: shift the sign.
      uint32_t k = static_cast<uint32_t>(key) ^ 0x80000000u;
      MakeRecord(key, record);
      MDB_val mk{sizeof k, &k}, mv{sizeof record, record};
      Check(mdb_put(txn, dbi, &mk, &mv, MDB_NOOVERWRITE), "put");
    }
    Check(mdb_txn_commit(txn), "commit");
  }
  ~Lmdb() { mdb_env_close(env); }

  double Walk(size_t expected, uint64_t* sum) {
    MDB_txn* txn = nullptr;
    uint8_t key[64] = {};
    uint8_t record[kRecordLength];
    size_t seen = 0;
    uint64_t total = 0;
    const auto start = Clock::now();
    Check(mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn), "txn_begin");
    MDB_cursor* cursor = nullptr;
    Check(mdb_cursor_open(txn, dbi, &cursor), "cursor_open");
    MDB_val mk{}, mv{};
    for (int rc = mdb_cursor_get(cursor, &mk, &mv, MDB_FIRST); rc == 0;
         rc = mdb_cursor_get(cursor, &mk, &mv, MDB_NEXT)) {
      std::memcpy(key, mk.mv_data, mk.mv_size);
      std::memcpy(record, mv.mv_data, sizeof record);
      total += record[1] + key[0];
      ++seen;
    }
    mdb_cursor_close(cursor);
    mdb_txn_abort(txn);
    const double seconds = Seconds(start);
    if (seen != expected) Die("lmdb walk", 0);
    *sum = total;
    return seconds;
  }
};
#endif

// Both walks over keys, runs times, alternating; prints the medians.
void RunOrder(const char* order, const std::vector<int32_t>& keys, int runs) {
  bench::ScratchDir scratch;
  if (!scratch.Enter(
          (std::filesystem::temp_directory_path() / "walkbench.XXXXXX")
              .string()))
    Die("mkdtemp", 0);
  const size_t n = keys.size();
  uint16_t index = 0;
  MakeEngineFiles(keys, &index);
  std::vector<double> engine, peer;
  uint64_t engine_sum = 0, peer_sum = 0;
  {
#ifdef HAVE_LMDB
    Lmdb lmdb("walk.lmdb", keys);
#endif
    for (int r = 0; r < runs; ++r) {
      engine.push_back(EngineWalk(index, n, &engine_sum));
#ifdef HAVE_LMDB
      peer.push_back(lmdb.Walk(n, &peer_sum));
#endif
    }
  }
  bench::StopEngine();
  scratch.Leave();

  const double e = bench::Median(engine);
  std::printf("walk with records over %zu keys added %s, medians of %d runs\n",
              n, order, runs);
  std::printf("  engine requests 60/62: %.4f s (%.1f ns a step)\n", e,
              e * 1e9 / static_cast<double>(n));
#ifdef HAVE_LMDB
  const double l = bench::Median(peer);
  std::printf("  lmdb cursor walk:      %.4f s (%.1f ns a step)\n", l,
              l * 1e9 / static_cast<double>(n));
  std::printf("  lmdb / engine:         %.2fx\n", l / e);
  if (engine_sum != peer_sum) Die("same records", 0);
#else
  std::printf("  lmdb: not found, skipped\n");
#endif
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  size_t n = 1000000;
  const char* only = "";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
      only = argv[++i];
    else
      n = std::strtoul(argv[i], nullptr, 10);
  }
  std::vector<int32_t> keys(n);
  for (size_t i = 0; i < n; ++i) keys[i] = static_cast<int32_t>(i) - 3;
  if (std::strcmp(only, "shuffled") != 0)
    RunOrder("in ascending order", keys, runs);
  if (std::strcmp(only, "ascending") == 0) return 0;
  for (size_t i = 0; i < n; ++i)
    keys[i] = static_cast<int32_t>(static_cast<uint32_t>(i) * 2654435761u);
  std::mt19937 random(12345);
  std::shuffle(keys.begin(), keys.end(), random);
  RunOrder("in shuffled order", keys, runs);
  return 0;
}
