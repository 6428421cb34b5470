// speedtest_bench.cpp - the speed test's workload on the engine and on its
// peers, in one run, with the ratios between them.
//
// Workload, for N = 100,000 and 1,000,000: add N records of 16 bytes (tag,
// a signed 32-bit CODENUMBER, an 11-byte CODENAME) with keys -3 .. N-4, build
// the unique signed index over CODENUMBER, then read the first five and the
// last five keys and find two keys.
//
//  - engine: requests 32, 67, then 60/62, 64/63 and 61, exactly as lairun11;
//  - pwrite floor: one positioned 16-byte write per record, the least an
//    append that writes each record to the file at once can cost;
//  - SQLite: the same rows inserted in one transaction with a prepared
//    statement (synchronous off, as the engine does not sync either), then
//    CREATE UNIQUE INDEX, then the same walks and finds;
//  - shapelib: the same rows appended to a DBF file;
//  - xbase64: the same rows appended to a DBF file, then its NDX index
//    built. Run in a child process: its 64-bit defects may crash it.
//
// Each workload runs 3 times (--runs R) and the medians are printed. Keys
// come ascending (the speed test's), scrambled by a fixed permutation and
// shuffled at random; the engine and SQLite get the same keys in the same
// order.
//
// Usage: speedtest_bench [--runs R] [N ...]   (default 100000 1000000)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
#ifdef HAVE_SHAPELIB
#include <shapefil.h>
#endif
#ifdef HAVE_XBASE
#include <xbase64/xbase64.h>
#endif

namespace {

using bench::Clock;
using bench::Seconds;

struct Times {
  bool ran = false;
  double add = 0;
  double build = 0;  // rebuild or index creation
  double walk = 0;   // walks and finds
  double total() const { return add + build + walk; }
};

[[noreturn]] void Die(const char* what, unsigned status) {
  std::fprintf(stderr, "speedtest_bench: %s failed with %u\n", what, status);
  std::exit(1);
}

// ---- the engine -------------------------------------------------------------

// The keys of the records in the order they are added: the speed test's
// ascending keys -3 .. n-4, or the same keys scrambled by a fixed permutation
// (7919 is prime, so i -> i x 7919 mod n is one when n is not a multiple of
// it; each run of the rebuild then holds an arithmetic progression), or
// shuffled at random (std::shuffle with a fixed seed, the general case).
enum class KeyOrder { kAscending, kScrambled, kShuffled };

std::vector<int32_t> KeysInOrder(int32_t n, KeyOrder order) {
  std::vector<int32_t> keys(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    keys[static_cast<size_t>(i)] =
        order == KeyOrder::kScrambled
            ? static_cast<int32_t>((int64_t{i} * 7919 + 13) % n) - 3
            : i - 3;
  }
  if (order == KeyOrder::kShuffled) {
    std::mt19937 random(20261222);
    std::shuffle(keys.begin(), keys.end(), random);
  }
  return keys;
}

Times RunEngine(const std::vector<int32_t>& keys) {
  const auto n = static_cast<int32_t>(keys.size());
  Times t;
  // A second workload finds the engine started already (234).
  if (const uint16_t s = bench::StartEngine();
      s != 0 && s != ERR_ALREADY_STARTED)
    Die("engine start", s);
  if (const uint16_t s =
          bench::CreateData(".\\BINTEST.DBB", bench::CodeFields(), 2, 0xFF))
    Die("create data", s);
  uint16_t data = 0;
  if (const uint16_t s = bench::OpenData(".\\BINTEST.DBB", &data))
    Die("open data", s);
  if (const uint16_t s = bench::CreateIndex(
          ".\\BINTEST.IX1", "CODENUMBER", data,
          KEY_UNIQUE | KEY_LONG_INT | KEY_SIGNED, 0xFFFF, 0xFFFF))
    Die("create index", s);
  uint16_t index = 0;
  if (const uint16_t s = bench::OpenIndex(".\\BINTEST.IX1", data, &index))
    Die("open index", s);

  uint8_t record[16] = {' '};
  std::memcpy(record + 5, "xxxSAMExxx", 11);
  uint8_t key[64] = {};
  AccessPack ap{};
  ap.handle = data;
  ap.recbuffer = record;
  ap.keybuffer = key;

  auto start = Clock::now();
  for (int32_t i = 0; i < n; ++i) {
    std::memcpy(record + 1, &keys[static_cast<size_t>(i)], 4);
    ap.func = OP_ADD_RECORD;
    if (EngineCall(&ap) != 0) Die("add record", ap.stat);
  }
  t.add = Seconds(start);

  ap.handle = index;
  ap.func = OP_REINDEX;
  start = Clock::now();
  if (EngineCall(&ap) != 0) Die("reindex", ap.stat);
  t.build = Seconds(start);

  start = Clock::now();
  auto call = [&](uint16_t func) {
    ap.func = func;
    return EngineCall(&ap);
  };
  uint16_t s = call(OP_GET_FIRST);
  for (int i = 1; s == 0 && i < 5; ++i) s = call(OP_GET_NEXT);
  s = call(OP_GET_LAST);
  for (int i = 1; s == 0 && i < 5; ++i) s = call(OP_GET_PREV);
  if (call(OP_GET_EQUAL) != 0) Die("find last", ap.stat);
  const int32_t five = 5;
  std::memcpy(key, &five, 4);
  if (call(OP_GET_EQUAL) != 0) Die("find 5", ap.stat);
  t.walk = Seconds(start);

  bench::StopEngine();
  t.ran = true;
  return t;
}

// ---- one positioned write per record
// -----------------------------------------

double RunPwriteFloor(int32_t n) {
  const int fd = ::open("floor.bin", O_CREAT | O_TRUNC | O_WRONLY, 0644);
  if (fd < 0) Die("open floor file", 0);
  uint8_t record[16] = {' '};
  const auto start = Clock::now();
  for (int32_t i = 0; i < n; ++i) {
    std::memcpy(record + 1, &i, 4);
    if (::pwrite(fd, record, 16, 97 + int64_t{i} * 16) != 16) Die("pwrite", 0);
  }
  const double seconds = Seconds(start);
  ::close(fd);
  return seconds;
}

// ---- SQLite
// -------------------------------------------------------------------

#ifdef HAVE_SQLITE
Times RunSqlite(const std::vector<int32_t>& keys) {
  const auto n = static_cast<int32_t>(keys.size());
  Times t;
  sqlite3* db = bench::OpenUnsyncedSqlite("bintest.sqlite");
  if (db == nullptr) Die("sqlite open", 0);
  auto exec = [&](const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      Die(sql, static_cast<unsigned>(sqlite3_errcode(db)));
  };
  exec("CREATE TABLE bintest (codenumber INTEGER, codename TEXT)");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO bintest VALUES (?, ?)", -1, &insert,
                     nullptr);
  auto start = Clock::now();
  exec("BEGIN");
  for (int32_t i = 0; i < n; ++i) {
    sqlite3_bind_int(insert, 1, keys[static_cast<size_t>(i)]);
    sqlite3_bind_text(insert, 2, "xxxSAMExxx", 10, SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) Die("sqlite insert", 0);
    sqlite3_reset(insert);
  }
  exec("COMMIT");
  t.add = Seconds(start);
  sqlite3_finalize(insert);

  start = Clock::now();
  exec("CREATE UNIQUE INDEX bintest_ix1 ON bintest (codenumber)");
  t.build = Seconds(start);

  start = Clock::now();
  const char* queries[] = {
      "SELECT rowid, codenumber, codename FROM bintest ORDER BY codenumber "
      "LIMIT 5",
      "SELECT rowid, codenumber, codename FROM bintest ORDER BY codenumber "
      "DESC LIMIT 5",
  };
  int64_t last_key = 0;
  for (const char* q : queries) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, q, -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
      last_key = sqlite3_column_int64(st, 1);
    sqlite3_finalize(st);
  }
  sqlite3_stmt* find = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT rowid, codenumber, codename FROM bintest WHERE "
                     "codenumber = ?",
                     -1, &find, nullptr);
  for (const int64_t k : {last_key, int64_t{5}}) {
    sqlite3_bind_int64(find, 1, k);
    if (sqlite3_step(find) != SQLITE_ROW) Die("sqlite find", 0);
    sqlite3_reset(find);
  }
  sqlite3_finalize(find);
  t.walk = Seconds(start);
  sqlite3_close(db);
  t.ran = true;
  return t;
}
#endif

// ---- shapelib
// -----------------------------------------------------------------

#ifdef HAVE_SHAPELIB
Times RunShapelib(int32_t n) {
  Times t;
  DBFHandle dbf = DBFCreate("bintest_shp.dbf");
  if (dbf == nullptr) Die("DBFCreate", 0);
  DBFAddField(dbf, "CODENUMBER", FTInteger, 11, 0);
  DBFAddField(dbf, "CODENAME", FTString, 11, 0);
  const auto start = Clock::now();
  int row = 0;
  for (int32_t k = -3; k < n - 3; ++k, ++row) {
    DBFWriteIntegerAttribute(dbf, row, 0, k);
    DBFWriteStringAttribute(dbf, row, 1, "xxxSAMExxx");
  }
  DBFClose(dbf);
  t.add = Seconds(start);
  t.ran = true;
  return t;
}
#endif

// ---- xbase64, in a child process
// ------------------------------------------------

#ifdef HAVE_XBASE
// The child writes its times to the pipe; any crash leaves it silent.
void XbaseChild(int32_t n, int out) {
  Times t;
  xbXBase x;
  xbDbf dbf(&x);
  xbSchema schema[] = {{"CODENUMBER", XB_NUMERIC_FLD, 11, 0},
                       {"CODENAME", XB_CHAR_FLD, 11, 0},
                       {"", 0, 0, 0}};
  if (dbf.CreateDatabase("bintest_xb.dbf", schema, XB_OVERLAY) != XB_NO_ERROR)
    std::_Exit(2);
  auto start = Clock::now();
  for (int32_t k = -3; k < n - 3; ++k) {
    dbf.BlankRecord();
    dbf.PutLongField("CODENUMBER", k);
    dbf.PutField("CODENAME", "xxxSAMExxx");
    if (dbf.AppendRecord() != XB_NO_ERROR) std::_Exit(3);
  }
  t.add = Seconds(start);
  xbNdx ndx(&dbf);
  start = Clock::now();
  if (ndx.CreateIndex("bintest_xb.ndx", "CODENUMBER", XB_UNIQUE, XB_OVERLAY) !=
      XB_NO_ERROR)
    std::_Exit(4);
  if (ndx.ReIndex() != XB_NO_ERROR) std::_Exit(5);
  t.build = Seconds(start);
  start = Clock::now();
  ndx.GetFirstKey();
  for (int i = 1; i < 5; ++i) ndx.GetNextKey();
  ndx.GetLastKey();
  for (int i = 1; i < 5; ++i) ndx.GetPrevKey();
  ndx.FindKey(static_cast<xbDouble>(n - 8));
  ndx.FindKey(5.0);
  t.walk = Seconds(start);
  dbf.CloseDatabase();
  t.ran = true;
  if (::write(out, &t, sizeof t) != sizeof t) std::_Exit(6);
  std::_Exit(0);
}

Times RunXbase(int32_t n, std::string* why) {
  int fds[2];
  if (::pipe(fds) != 0) Die("pipe", 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    XbaseChild(n, fds[1]);
  }
  ::close(fds[1]);
  Times t;
  const ssize_t got = ::read(fds[0], &t, sizeof t);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (got != static_cast<ssize_t>(sizeof t)) {
    t = Times{};
    if (WIFSIGNALED(status))
      *why = "crashed with signal " + std::to_string(WTERMSIG(status));
    else {
      static const char* const kSteps[] = {"",
                                           "",
                                           "CreateDatabase",
                                           "AppendRecord",
                                           "CreateIndex",
                                           "ReIndex",
                                           "reporting"};
      const int step = WEXITSTATUS(status);
      *why = std::string("its ") +
             (step >= 2 && step <= 6 ? kSteps[step] : "?") +
             " failed (a 64-bit defect of this build)";
    }
  }
  return t;
}
#endif

void PrintRow(const char* who, const Times& t, const Times& engine) {
  if (!t.ran) return;
  std::printf(
      "  %-10s add %8.3f s   index %8.3f s   walk+find %8.5f s   "
      "total %8.3f s\n",
      who, t.add, t.build, t.walk, t.total());
  if (&t == &engine) return;
  std::printf("  %-10s engine/peer: add %.2fx", "", engine.add / t.add);
  if (t.build > 0)
    std::printf("   index %.2fx (peer/engine %.2fx)", engine.build / t.build,
                t.build / engine.build);
  if (t.build > 0) std::printf("   total %.2fx", engine.total() / t.total());
  std::printf("\n");
}

// Removes every file of the scratch directory: each run starts afresh.
void RemoveRunFiles() {
  for (const auto& entry : std::filesystem::directory_iterator("."))
    std::filesystem::remove_all(entry.path());
}

// Runs workload runs times, each in an emptied directory; the median of each
// time.
template <typename Workload>
Times Median(int runs, Workload workload) {
  std::vector<Times> all;
  for (int r = 0; r < runs; ++r) {
    RemoveRunFiles();
    all.push_back(workload());
  }
  auto median = [&](double Times::*field) {
    std::vector<double> v;
    for (const Times& t : all) v.push_back(t.*field);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  Times t = all.front();
  t.add = median(&Times::add);
  t.build = median(&Times::build);
  t.walk = median(&Times::walk);
  return t;
}

// The engine and SQLite on the same keys; the engine's times.
Times RunOrder(const char* title, const std::vector<int32_t>& keys, int runs) {
  std::printf("  %s keys:\n", title);
  const Times engine = Median(runs, [&] { return RunEngine(keys); });
  PrintRow("engine", engine, engine);
#ifdef HAVE_SQLITE
  const Times sqlite = Median(runs, [&] { return RunSqlite(keys); });
  PrintRow("sqlite", sqlite, engine);
  std::printf("  %-10s sqlite index / engine rebuild = %.2fx\n", "",
              sqlite.build / engine.build);
#else
  std::printf("  sqlite     not built in\n");
#endif
  return engine;
}

void RunAll(int32_t n, int runs) {
  bench::ScratchDir scratch;
  if (!scratch.Enter("/tmp/speedtest_bench.XXXXXX")) Die("mkdtemp", 0);

  std::printf("N = %d (medians of %d runs)\n", n, runs);
  const Times engine =
      RunOrder("ascending", KeysInOrder(n, KeyOrder::kAscending), runs);
  const Times floor = Median(runs, [&] {
    Times t;
    t.add = RunPwriteFloor(n);
    return t;
  });
  std::printf(
      "  %-10s add %8.3f s   engine add / floor = %.2fx (goal <= 1.30)\n",
      "pwrite", floor.add, engine.add / floor.add);
  RunOrder("scrambled", KeysInOrder(n, KeyOrder::kScrambled), runs);
  RunOrder("shuffled", KeysInOrder(n, KeyOrder::kShuffled), runs);
  std::printf("  ascending keys, other peers:\n");
#ifdef HAVE_SHAPELIB
  RemoveRunFiles();
  PrintRow("shapelib", RunShapelib(n), engine);
#else
  std::printf("  shapelib   not built in\n");
#endif
#ifdef HAVE_XBASE
  RemoveRunFiles();
  std::string why;
  const Times xbase = RunXbase(n, &why);
  if (xbase.ran)
    PrintRow("xbase64", xbase, engine);
  else
    std::printf("  xbase64    could not be run: %s\n", why.c_str());
#else
  std::printf("  xbase64    not built in\n");
#endif
  scratch.Leave();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int32_t> sizes;
  int runs = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else
      sizes.push_back(std::atoi(argv[i]));
  }
  if (sizes.empty()) sizes = {100000, 1000000};
  for (const int32_t n : sizes) RunAll(n, runs);
  return 0;
}
