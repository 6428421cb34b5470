// Writers taking turns: PROCESSES programs (4 by default) add RECORDS
// records (100,000) between them in cycles of lock (80), 100 inserts into
// two indexes (65), unlock (81); a refused lock is asked again at once. The
// same with one program alone. The peer: SQLite in WAL mode, each program
// BEGIN IMMEDIATE, 100 inserts into a table with a unique and a non-unique
// index, COMMIT (synchronous off, a busy timeout). Nothing is synced by
// either. The systems take turns in each of RUNS rounds (default 5), each
// run in a fresh directory; prints the median rate and the engine's ratio to
// the peer (above 1: the engine is faster), and the engine's rate with
// several programs against one alone.
// Usage: writer_turns_bench [--runs R] [--only NAME-PREFIX] [processes
// [records]] (--only runs the workloads whose name starts so, for profiles).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/core/engine_call.h"

#if HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

using bench::Clock;
using bench::Seconds;

constexpr uint32_t kPerCycle = 100;

[[noreturn]] void Fail(const char* what, unsigned status) {
  std::fprintf(stderr, "writer_turns_bench: %s failed with %u\n", what, status);
  std::exit(1);
}

// Runs work(w) in processes children at once (after all have started) and
// returns the seconds from the start to the last one's end.
template <typename Work>
double InProcesses(uint32_t processes, Work work) {
  int go[2];
  if (pipe(go) != 0) Fail("pipe", 0);
  std::vector<pid_t> children;
  for (uint32_t w = 0; w < processes; ++w) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(go[1]);
      char c = 0;
      if (read(go[0], &c, 1) != 0) _exit(9);
      _exit(work(w));
    }
    children.push_back(pid);
  }
  close(go[0]);
  const auto start = Clock::now();
  close(go[1]);  // every child's read ends
  for (pid_t pid : children) {
    int status = 0;
    (void)waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      Fail("writer", WIFEXITED(status) ? WEXITSTATUS(status) : 99);
  }
  return Seconds(start);
}

// ---- The engine
// -------------------------------------------------------------

void CreateEngineFiles() {
  if (const uint16_t s = bench::StartEngine();
      s != 0 && s != ERR_ALREADY_STARTED)
    Fail("request 0", s);
  uint16_t data = 0, index = 0;
  if (bench::CreateData("TURNS.DBF", bench::CodeFields(), 2) != 0 ||
      bench::OpenData("TURNS.DBF", &data) != 0 ||
      bench::CreateIndex("TURNS.IXU", "CODENUMBER", data,
                         KEY_SIGNED | KEY_LONG_INT | KEY_UNIQUE) != 0 ||
      bench::CreateIndex("TURNS.IXG", "CODENAME", data, KEY_CHARACTER) != 0)
    Fail("files", 0);
  (void)index;
  bench::StopEngine();
}

// Writer w of processes: records w, w + processes, ... below records.
int EngineWriter(uint32_t w, uint32_t processes, uint32_t records) {
  if (const uint16_t s = bench::StartEngine();
      s != 0 && s != ERR_ALREADY_STARTED)
    return 1;
  // An open that meets another writer's lock (its header reads give 33) is
  // made again.
  uint16_t data = 0, unique = 0, group = 0;
  for (;;) {
    uint16_t s = bench::OpenData("TURNS.DBF", &data);
    if (s == 0) s = bench::OpenIndex("TURNS.IXU", data, &unique);
    if (s == 0) s = bench::OpenIndex("TURNS.IXG", data, &group);
    if (s == 0) break;
    if (s != ERR_LOCK_VIOLATION && s != ERR_SHARING_VIOLATION) return 2;
    bench::StopEngine();
  }
  AccessPack chain[2]{};
  uint8_t record[16] = {' '};
  uint8_t keys[2][64] = {};
  const uint16_t handles[] = {unique, group};
  for (int i = 0; i < 2; ++i) {
    chain[i].handle = handles[i];
    chain[i].recbuffer = record;
    chain[i].keybuffer = keys[i];
    chain[i].nextpack = i == 0 ? &chain[1] : nullptr;
  }
  auto call = [&](uint16_t func) {
    for (AccessPack& p : chain) {
      p.func = func;
      p.recno = 0;
    }
    return EngineCall(&chain[0]);
  };
  uint32_t n = w;
  while (n < records) {
    const uint16_t locked = call(OP_LOCK);
    if (locked != 0) {
      const uint16_t stat = chain[locked == 3 ? 0 : locked - 1].stat;
      if (stat != ERR_LOCK_VIOLATION) return 3;
      continue;
    }
    for (uint32_t i = 0; i < kPerCycle && n < records; ++i, n += processes) {
      const int32_t key = static_cast<int32_t>(n);
      std::memcpy(record + 1, &key, 4);
      std::snprintf(reinterpret_cast<char*>(record) + 5, 12, "NAME%07u",
                    n % 997);
      if (call(OP_INSERT) != 0) return 4;
    }
    if (call(OP_UNLOCK) != 0) return 5;
  }
  bench::StopEngine();
  return 0;
}

double EngineRun(uint32_t processes, uint32_t records) {
  CreateEngineFiles();
  return InProcesses(processes, [&](uint32_t w) {
    return EngineWriter(w, processes, records);
  });
}

// ---- SQLite WAL
// -------------------------------------------------------------

#if HAVE_SQLITE
void CreateSqlite() {
  sqlite3* db = bench::OpenUnsyncedSqlite("turns.sqlite");
  if (db == nullptr ||
      sqlite3_exec(db,
                   "PRAGMA journal_mode=WAL; CREATE TABLE t(k INTEGER, name "
                   "TEXT); CREATE UNIQUE INDEX tk ON t(k); CREATE INDEX tn ON "
                   "t(name);",
                   nullptr, nullptr, nullptr) != SQLITE_OK)
    Fail("sqlite setup", 0);
  sqlite3_close(db);
}

int SqliteWriter(uint32_t w, uint32_t processes, uint32_t records) {
  sqlite3* db = bench::OpenUnsyncedSqlite("turns.sqlite");
  if (db == nullptr) return 1;
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &insert,
                         nullptr) != SQLITE_OK)
    return 2;
  char name[16];
  uint32_t n = w;
  while (n < records) {
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) !=
        SQLITE_OK)
      continue;
    for (uint32_t i = 0; i < kPerCycle && n < records; ++i, n += processes) {
      std::snprintf(name, sizeof name, "NAME%07u", n % 997);
      sqlite3_bind_int(insert, 1, static_cast<int>(n));
      sqlite3_bind_text(insert, 2, name, -1, SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) return 3;
      sqlite3_reset(insert);
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
      return 4;
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return 0;
}

double SqliteRun(uint32_t processes, uint32_t records) {
  CreateSqlite();
  return InProcesses(processes, [&](uint32_t w) {
    return SqliteWriter(w, processes, records);
  });
}
#endif

struct Workload {
  std::string name;
  double (*run)(uint32_t processes, uint32_t records);
  uint32_t processes;
  std::vector<double> times;
};

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  const char* only = "";
  std::vector<uint32_t> numbers;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
      only = argv[++i];
    } else {
      numbers.push_back(
          static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10)));
    }
  }
  const uint32_t processes = numbers.size() > 0 ? numbers[0] : 4;
  const uint32_t records = numbers.size() > 1 ? numbers[1] : 100000;
  const std::string many = std::to_string(processes) + " processes";
  std::vector<Workload> all = {
    {"engine, " + many, EngineRun, processes, {}},
    {"engine, 1 process", EngineRun, 1, {}},
#if HAVE_SQLITE
    {"SQLite WAL, " + many, SqliteRun, processes, {}},
    {"SQLite WAL, 1 process", SqliteRun, 1, {}},
#endif
  };
  for (int r = 0; r < runs; ++r) {
    for (Workload& w : all) {
      if (w.name.compare(0, std::strlen(only), only) != 0) {
        w.times.push_back(1);
        continue;
      }
      bench::ScratchDir dir;
      if (!dir.Enter("/tmp/turns_benchXXXXXX")) Fail("scratch directory", 0);
      w.times.push_back(w.run(w.processes, records));
      dir.Leave();
    }
  }
  std::printf(
      "%u records in cycles of lock, %u inserts, unlock; median of %d\n",
      records, kPerCycle, runs);
  for (const Workload& w : all)
    std::printf("  %-26s %9.0f records/s\n", w.name.c_str(),
                records / bench::Median(w.times));
  std::printf("  engine %s / 1 process: %.2f\n", many.c_str(),
              bench::Median(all[1].times) / bench::Median(all[0].times));
  if (all.size() > 2) {
    std::printf("  engine / SQLite WAL, %s: speed ratio %.2f\n", many.c_str(),
                bench::Median(all[2].times) / bench::Median(all[0].times));
    std::printf("  engine / SQLite WAL, 1 process: speed ratio %.2f\n",
                bench::Median(all[3].times) / bench::Median(all[1].times));
  }
  return 0;
}
