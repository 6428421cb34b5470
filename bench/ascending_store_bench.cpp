// Keys stored in ascending order, one request each, against SQLite and LMDB
// in one run (1,000,000 unique 32-bit keys by default):
//   - the engine: request 45 into a unique index; request 65 appending a
//     record and storing its key (the data file's count and the index
//     commit together);
//   - SQLite: inserts into a table with an index on its integer column, one
//     transaction, a prepared statement (the key with its row);
//   - LMDB: puts in one write transaction, and one transaction per put (the
//     guarantee one request of the engine gives: each store whole or not).
// Nothing is synced to disk by anyone. The systems take turns in each of
// RUNS rounds (default 5), each run in a fresh directory; prints the median
// time of a store and the engine's speed as a ratio to each peer (above 1:
// the engine is faster).
// Usage: ascending_store_bench [--runs R] [--only NAME-PREFIX] [keys]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/core/engine_call.h"

#if HAVE_SQLITE
#include <sqlite3.h>
#endif
#if HAVE_LMDB
#include <lmdb.h>
#endif

namespace {

using bench::Clock;
using bench::Seconds;

[[noreturn]] void Fail(const char* what, unsigned status) {
  std::fprintf(stderr, "ascending_store_bench: %s failed with %u\n", what,
               status);
  std::exit(1);
}

void Check(const char* what, uint16_t status) {
  if (status != 0) Fail(what, status);
}

// ---- The engine
// -------------------------------------------------------------

struct EngineFiles {
  uint16_t data = 0, index = 0;
  EngineFiles() {
    if (const uint16_t s = bench::StartEngine();
        s != 0 && s != ERR_ALREADY_STARTED)
      Fail("request 0", s);
    Check("create data", bench::CreateData("ASC.DBF", bench::CodeFields(), 1));
    Check("open data", bench::OpenData("ASC.DBF", &data));
    Check("create index",
          bench::CreateIndex("ASC.IX", "CODENUMBER", data,
                             KEY_SIGNED | KEY_LONG_INT | KEY_UNIQUE));
    Check("open index", bench::OpenIndex("ASC.IX", data, &index));
  }
  ~EngineFiles() { bench::StopEngine(); }
};

double EngineStores(uint32_t n) {
  EngineFiles f;
  uint8_t key[64] = {};
  AccessPack p{};
  p.handle = f.index;
  p.keybuffer = key;
  const auto start = Clock::now();
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t k = static_cast<int32_t>(i);
    std::memcpy(key, &k, 4);
    p.func = OP_STORE_KEY;
    p.recno = i + 1;
    if (EngineCall(&p) != 0) Fail("request 45", p.stat);
  }
  return Seconds(start);
}

double EngineInserts(uint32_t n) {
  EngineFiles f;
  uint8_t key[64] = {};
  uint8_t record[16] = {' '};
  AccessPack p{};
  p.handle = f.index;
  p.keybuffer = key;
  p.recbuffer = record;
  const auto start = Clock::now();
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t k = static_cast<int32_t>(i);
    std::memcpy(record + 1, &k, 4);
    p.func = OP_INSERT;
    p.recno = 0;
    if (EngineCall(&p) != 0) Fail("request 65", p.stat);
  }
  return Seconds(start);
}

// ---- SQLite
// -----------------------------------------------------------------

#if HAVE_SQLITE
double SqliteInserts(uint32_t n) {
  sqlite3* db = bench::OpenUnsyncedSqlite("asc.sqlite");
  if (db == nullptr) Fail("sqlite open", 0);
  const char* setup =
      "CREATE TABLE t(k INTEGER, r INTEGER); CREATE UNIQUE INDEX tk ON t(k);";
  if (sqlite3_exec(db, setup, nullptr, nullptr, nullptr) != SQLITE_OK)
    Fail("sqlite setup", 0);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &insert, nullptr);
  const auto start = Clock::now();
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (uint32_t i = 0; i < n; ++i) {
    sqlite3_bind_int(insert, 1, static_cast<int>(i));
    sqlite3_bind_int(insert, 2, static_cast<int>(i + 1));
    if (sqlite3_step(insert) != SQLITE_DONE) Fail("sqlite insert", i);
    sqlite3_reset(insert);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  const double took = Seconds(start);
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return took;
}
#endif

// ---- LMDB
// -------------------------------------------------------------------

#if HAVE_LMDB
void LmdbCheck(int rc, const char* what) {
  if (rc != 0) {
    std::fprintf(stderr, "lmdb: %s: %s\n", what, mdb_strerror(rc));
    std::exit(1);
  }
}

// Puts n ascending keys, committing every per_txn puts.
double LmdbPuts(uint32_t n, uint32_t per_txn) {
  std::filesystem::create_directory("asc.lmdb");
  MDB_env* env = nullptr;
  LmdbCheck(mdb_env_create(&env), "env_create");
  LmdbCheck(mdb_env_set_mapsize(env, size_t{1} << 30), "set_mapsize");
  LmdbCheck(mdb_env_open(env, "asc.lmdb", MDB_NOSYNC, 0644), "env_open");
  MDB_txn* txn = nullptr;
  MDB_dbi dbi = 0;
  LmdbCheck(mdb_txn_begin(env, nullptr, 0, &txn), "txn_begin");
  LmdbCheck(mdb_dbi_open(txn, nullptr, MDB_INTEGERKEY, &dbi), "dbi_open");
  LmdbCheck(mdb_txn_commit(txn), "commit");
  const auto start = Clock::now();
  for (uint32_t i = 0; i < n; i += per_txn) {
    LmdbCheck(mdb_txn_begin(env, nullptr, 0, &txn), "txn_begin");
    for (uint32_t j = i; j < n && j < i + per_txn; ++j) {
      uint32_t k = j, r = j + 1;
      MDB_val key{sizeof k, &k}, value{sizeof r, &r};
      LmdbCheck(mdb_put(txn, dbi, &key, &value, MDB_NOOVERWRITE), "put");
    }
    LmdbCheck(mdb_txn_commit(txn), "commit");
  }
  const double took = Seconds(start);
  mdb_env_close(env);
  return took;
}
#endif

struct Workload {
  const char* name;
  double (*run)(uint32_t n);
  std::vector<double> times;
};

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  uint32_t n = 1000000;
  const char* only = "";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
      only = argv[++i];
    } else {
      n = static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10));
    }
  }
  std::vector<Workload> all = {
    {"engine request 45", EngineStores, {}},
    {"engine request 65 (append)", EngineInserts, {}},
#if HAVE_SQLITE
    {"SQLite row + index, 1 txn", SqliteInserts, {}},
#endif
#if HAVE_LMDB
    {"LMDB put, 1 txn", [](uint32_t k) { return LmdbPuts(k, k); }, {}},
    {"LMDB put, txn per put", [](uint32_t k) { return LmdbPuts(k, 1); }, {}},
#endif
  };
  for (int r = 0; r < runs; ++r) {
    for (Workload& w : all) {
      if (std::strncmp(w.name, only, std::strlen(only)) != 0) {
        w.times.push_back(1);
        continue;
      }
      bench::ScratchDir dir;
      if (!dir.Enter("/tmp/asc_benchXXXXXX")) Fail("scratch directory", 0);
      w.times.push_back(w.run(n));
      dir.Leave();
    }
  }
  std::printf("%u ascending keys, median of %d runs\n", n, runs);
  for (const Workload& w : all)
    std::printf("  %-30s %8.1f ns a store\n", w.name,
                bench::Median(w.times) * 1e9 / n);
  for (size_t e = 0; e < 2; ++e) {
    for (size_t p = 2; p < all.size(); ++p)
      std::printf("  %-26s / %-26s speed ratio %.2f\n", all[e].name,
                  all[p].name,
                  bench::Median(all[p].times) / bench::Median(all[e].times));
  }
  return 0;
}
