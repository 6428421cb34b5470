// The B-tree against SQLite and LMDB on the same workloads in one run, over
// unique 32-bit keys (1,000,000 by default):
//   - stores one by one, in ascending and in random order (request 45;
//     SQLite inserts into a table with an index on its integer column, one
//     transaction, a prepared statement; LMDB puts in one write transaction);
//   - random look-ups of stored keys (request 41; an indexed SELECT; mdb_get);
//   - a full walk in key order (requests 40 and 42; SELECT ... ORDER BY over
//     the index; a cursor).
// Nothing is synced to disk by any of the three. Each size runs 3 times
// (--runs R); prints the medians of the rates and their ratios. An index
// of this kind holds at most 1,835,002 keys stored in ascending order
// (split nodes keep half their keys), the largest size worth running.
// Usage: index_bench [--runs R] [keys ...]   (default 1000000)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <random>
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

[[noreturn]] void Fail(const char* what, long status) {
  std::fprintf(stderr, "index_bench: %s failed (%ld)\n", what, status);
  std::exit(1);
}

// Times of one peer on the four workloads, in seconds.
struct Times {
  double ascending = 0, random = 0, lookups = 0, walk = 0;
};

// ---- The engine
// --------------------------------------------------------------

struct Engine {
  uint16_t data = 0;

  void Start() {
    // A later run finds the engine started already (234).
    if (const uint16_t s = bench::StartEngine();
        s != 0 && s != ERR_ALREADY_STARTED)
      Fail("request 0", s);
    // CODENUMBER alone: the first field of the speed test's layout.
    if (const uint16_t s =
            bench::CreateData("BENCH.DBF", bench::CodeFields(), 1))
      Fail("request 10", s);
    if (const uint16_t s = bench::OpenData("BENCH.DBF", &data))
      Fail("request 11", s);
  }
  uint16_t NewIndex(const char* name) {
    if (const uint16_t s = bench::CreateIndex(
            name, "CODENUMBER", data, KEY_SIGNED | KEY_LONG_INT | KEY_UNIQUE))
      Fail("request 20", s);
    uint16_t index = 0;
    if (const uint16_t s = bench::OpenIndex(name, data, &index))
      Fail("request 21", s);
    return index;
  }
  static double Store(uint16_t index, const std::vector<int32_t>& keys) {
    uint8_t key[64] = {};
    AccessPack p{};
    p.handle = index;
    p.keybuffer = key;
    const auto start = Clock::now();
    for (size_t i = 0; i < keys.size(); ++i) {
      std::memcpy(key, &keys[i], 4);
      p.func = OP_STORE_KEY;
      p.recno = static_cast<uint32_t>(i + 1);
      if (EngineCall(&p) != 0) Fail("request 45", p.stat);
    }
    return Seconds(start);
  }
  static double Lookups(uint16_t index, const std::vector<int32_t>& keys) {
    uint8_t key[64] = {};
    AccessPack p{};
    p.handle = index;
    p.keybuffer = key;
    uint64_t sum = 0;
    const auto start = Clock::now();
    for (int32_t k : keys) {
      std::memcpy(key, &k, 4);
      p.func = OP_EQUAL_KEY;
      if (EngineCall(&p) != 0) Fail("request 41", p.stat);
      sum += p.recno;
    }
    const double seconds = Seconds(start);
    if (sum == 0) Fail("look-ups", 0);
    return seconds;
  }
  static double Walk(uint16_t index, size_t expected) {
    uint8_t key[64] = {};
    AccessPack p{};
    p.handle = index;
    p.keybuffer = key;
    size_t seen = 0;
    const auto start = Clock::now();
    p.func = OP_FIRST_KEY;
    for (uint16_t s = EngineCall(&p); s == 0; s = EngineCall(&p)) {
      ++seen;
      p.func = OP_NEXT_KEY;
    }
    const double seconds = Seconds(start);
    if (seen != expected || p.stat != ERR_END_OF_INDEX) Fail("walk", p.stat);
    return seconds;
  }
};

Times RunEngine(const std::vector<int32_t>& ascending,
                const std::vector<int32_t>& shuffled,
                const std::vector<int32_t>& probes) {
  Engine e;
  e.Start();
  Times t;
  const uint16_t a = e.NewIndex("ASC.IX");
  t.ascending = Engine::Store(a, ascending);
  const uint16_t r = e.NewIndex("RND.IX");
  t.random = Engine::Store(r, shuffled);
  t.lookups = Engine::Lookups(r, probes);
  t.walk = Engine::Walk(r, shuffled.size());
  bench::StopEngine();
  return t;
}

// ---- SQLite
// ------------------------------------------------------------------

#if HAVE_SQLITE
void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s: %s\n", sql, error);
    std::exit(1);
  }
}

sqlite3* OpenSqlite(const char* name) {
  sqlite3* db = bench::OpenUnsyncedSqlite(name);
  if (db == nullptr) Fail("sqlite3_open", 0);
  Exec(db, "CREATE TABLE t(k INTEGER, r INTEGER)");
  Exec(db, "CREATE UNIQUE INDEX tk ON t(k)");
  return db;
}

double SqliteStore(sqlite3* db, const std::vector<int32_t>& keys) {
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &insert, nullptr);
  const auto start = Clock::now();
  Exec(db, "BEGIN");
  for (size_t i = 0; i < keys.size(); ++i) {
    sqlite3_bind_int(insert, 1, keys[i]);
    sqlite3_bind_int64(insert, 2, static_cast<int64_t>(i + 1));
    if (sqlite3_step(insert) != SQLITE_DONE) Fail("sqlite insert", 0);
    sqlite3_reset(insert);
  }
  Exec(db, "COMMIT");
  const double seconds = Seconds(start);
  sqlite3_finalize(insert);
  return seconds;
}

Times RunSqlite(const std::vector<int32_t>& ascending,
                const std::vector<int32_t>& shuffled,
                const std::vector<int32_t>& probes) {
  Times t;
  sqlite3* a = OpenSqlite("asc.sqlite");
  t.ascending = SqliteStore(a, ascending);
  sqlite3_close(a);
  sqlite3* db = OpenSqlite("rnd.sqlite");
  t.random = SqliteStore(db, shuffled);
  sqlite3_stmt* get = nullptr;
  sqlite3_prepare_v2(db, "SELECT r FROM t WHERE k = ?", -1, &get, nullptr);
  uint64_t sum = 0;
  // Reads in one transaction, as the stores: no lock taken per statement.
  Exec(db, "BEGIN");
  auto start = Clock::now();
  for (int32_t k : probes) {
    sqlite3_bind_int(get, 1, k);
    if (sqlite3_step(get) != SQLITE_ROW) Fail("sqlite select", k);
    sum += static_cast<uint64_t>(sqlite3_column_int64(get, 0));
    sqlite3_reset(get);
  }
  t.lookups = Seconds(start);
  sqlite3_finalize(get);
  sqlite3_stmt* scan = nullptr;
  sqlite3_prepare_v2(db, "SELECT k, r FROM t ORDER BY k", -1, &scan, nullptr);
  size_t seen = 0;
  start = Clock::now();
  while (sqlite3_step(scan) == SQLITE_ROW) {
    sum += static_cast<uint64_t>(sqlite3_column_int(scan, 0));
    ++seen;
  }
  t.walk = Seconds(start);
  sqlite3_finalize(scan);
  Exec(db, "COMMIT");
  sqlite3_close(db);
  if (seen != shuffled.size() || sum == 0) Fail("sqlite walk", 0);
  return t;
}
#endif

// ---- LMDB
// --------------------------------------------------------------------

#if HAVE_LMDB
void Check(int rc, const char* what) {
  if (rc != 0) {
    std::fprintf(stderr, "lmdb: %s: %s\n", what, mdb_strerror(rc));
    std::exit(1);
  }
}

struct Lmdb {
  MDB_env* env = nullptr;
  MDB_dbi dbi = 0;
  explicit Lmdb(const char* dir) {
    std::filesystem::create_directory(dir);
    Check(mdb_env_create(&env), "env_create");
    Check(mdb_env_set_mapsize(env, size_t{1} << 30), "set_mapsize");
    Check(mdb_env_open(env, dir, MDB_NOSYNC, 0644), "env_open");
    MDB_txn* txn = nullptr;
    Check(mdb_txn_begin(env, nullptr, 0, &txn), "txn_begin");
    Check(mdb_dbi_open(txn, nullptr, MDB_INTEGERKEY, &dbi), "dbi_open");
    Check(mdb_txn_commit(txn), "commit");
  }
  ~Lmdb() { mdb_env_close(env); }
  double Store(const std::vector<int32_t>& keys) {
    const auto start = Clock::now();
    MDB_txn* txn = nullptr;
    Check(mdb_txn_begin(env, nullptr, 0, &txn), "txn_begin");
    for (size_t i = 0; i < keys.size(); ++i) {
      // Integer keys order as native unsigned numbers: shift the sign.
      uint32_t k = static_cast<uint32_t>(keys[i]) ^ 0x80000000u;
      uint32_t r = static_cast<uint32_t>(i + 1);
      MDB_val key{sizeof k, &k}, value{sizeof r, &r};
      Check(mdb_put(txn, dbi, &key, &value, MDB_NOOVERWRITE), "put");
    }
    Check(mdb_txn_commit(txn), "commit");
    return Seconds(start);
  }
};

Times RunLmdb(const std::vector<int32_t>& ascending,
              const std::vector<int32_t>& shuffled,
              const std::vector<int32_t>& probes) {
  Times t;
  {
    Lmdb a("asc.lmdb");
    t.ascending = a.Store(ascending);
  }
  Lmdb db("rnd.lmdb");
  t.random = db.Store(shuffled);
  MDB_txn* txn = nullptr;
  Check(mdb_txn_begin(db.env, nullptr, MDB_RDONLY, &txn), "txn_begin");
  uint64_t sum = 0;
  auto start = Clock::now();
  for (int32_t probe : probes) {
    uint32_t k = static_cast<uint32_t>(probe) ^ 0x80000000u;
    MDB_val key{sizeof k, &k}, value{};
    Check(mdb_get(txn, db.dbi, &key, &value), "get");
    uint32_t r;
    std::memcpy(&r, value.mv_data, sizeof r);
    sum += r;
  }
  t.lookups = Seconds(start);
  MDB_cursor* cursor = nullptr;
  Check(mdb_cursor_open(txn, db.dbi, &cursor), "cursor_open");
  MDB_val key{}, value{};
  size_t seen = 0;
  start = Clock::now();
  for (int rc = mdb_cursor_get(cursor, &key, &value, MDB_FIRST); rc == 0;
       rc = mdb_cursor_get(cursor, &key, &value, MDB_NEXT)) {
    sum += *static_cast<const uint32_t*>(value.mv_data);
    ++seen;
  }
  t.walk = Seconds(start);
  mdb_cursor_close(cursor);
  mdb_txn_abort(txn);
  if (seen != shuffled.size() || sum == 0) Fail("lmdb walk", 0);
  return t;
}
#endif

void Print(const char* name, const Times& t, size_t n) {
  const double m = static_cast<double>(n) / 1e6;
  std::printf(
      "%-7s stores ascending %6.2f s (%5.2f M/s)  random %6.2f s (%5.2f "
      "M/s)  look-ups %6.2f s (%5.2f M/s)  walk %6.3f s (%6.2f M/s)\n",
      name, t.ascending, m / t.ascending, t.random, m / t.random, t.lookups,
      m / t.lookups, t.walk, m / t.walk);
}

void Ratios(const char* peer, const Times& e, const Times& p) {
  std::printf(
      "engine rate / %s rate: stores ascending %.2fx, random %.2fx, "
      "look-ups %.2fx, walk %.2fx\n",
      peer, p.ascending / e.ascending, p.random / e.random,
      p.lookups / e.lookups, p.walk / e.walk);
}

// The median of each time over runs.
Times Median(std::vector<Times> all) {
  auto median = [&](double Times::*field) {
    std::vector<double> v;
    for (const Times& t : all) v.push_back(t.*field);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  return {median(&Times::ascending), median(&Times::random),
          median(&Times::lookups), median(&Times::walk)};
}

// Every workload of every peer, runs times over n keys, each run in a fresh
// directory; prints the medians and their ratios.
void RunSize(size_t n, int runs) {
  std::vector<int32_t> ascending(n);
  std::iota(ascending.begin(), ascending.end(), 1);
  std::mt19937 random(12345);
  std::vector<int32_t> shuffled(n);
  // Unique keys over the whole signed range.
  for (size_t i = 0; i < n; ++i) {
    shuffled[i] = static_cast<int32_t>(static_cast<uint32_t>(i) * 2654435761u);
  }
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  std::vector<int32_t> probes(n);
  for (size_t i = 0; i < n; ++i) probes[i] = shuffled[random() % n];

  std::vector<Times> engine, sqlite, lmdb;
  for (int r = 0; r < runs; ++r) {
    bench::ScratchDir scratch;
    if (!scratch.Enter(
            (std::filesystem::temp_directory_path() / "ixbench.XXXXXX")
                .string()))
      Fail("mkdtemp", 0);
    engine.push_back(RunEngine(ascending, shuffled, probes));
#if HAVE_SQLITE
    sqlite.push_back(RunSqlite(ascending, shuffled, probes));
#endif
#if HAVE_LMDB
    lmdb.push_back(RunLmdb(ascending, shuffled, probes));
#endif
    scratch.Leave();
  }
  std::printf("%zu unique 32-bit keys, medians of %d runs\n", n, runs);
  const Times e = Median(engine);
  Print("engine", e, n);
#if HAVE_SQLITE
  const Times q = Median(sqlite);
  Print("sqlite", q, n);
#endif
#if HAVE_LMDB
  const Times l = Median(lmdb);
  Print("lmdb", l, n);
#endif
#if HAVE_SQLITE
  Ratios("sqlite", e, q);
#endif
#if HAVE_LMDB
  Ratios("lmdb", e, l);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<size_t> sizes;
  int runs = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else
      sizes.push_back(std::strtoul(argv[i], nullptr, 10));
  }
  if (sizes.empty()) sizes = {1000000};
  for (const size_t n : sizes) RunSize(n, runs);
  return 0;
}
