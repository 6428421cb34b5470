// laidb_index_bench - indexing more records than one rebuild's budget
// takes: `laidb index` and `laidb reindex` (laidb's own build) against
// SQLite's CREATE UNIQUE INDEX on the same values.
//
// Usage: laidb_index_bench [records]   (default 840,000: about the most
// 30-byte keys an index file of 65,535 blocks holds as a rebuild fills its
// nodes; 1,000,000 such keys need 76,928 blocks)
//
// The data file holds one field NAME C 30, the names distinct and in no
// order; SQLite's table the same names as TEXT, inserted in one
// transaction. Only the index building is timed: for laidb the whole
// command (a program started, the work files made and put in place).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"

#ifndef LAIDB_PATH
#error LAIDB_PATH names the laidb program
#endif

namespace {

// The names in a random order: name number i is i spread by a fixed
// permutation, so every name is distinct.
std::vector<std::string> Names(uint32_t count) {
  std::vector<uint32_t> order(count);
  for (uint32_t i = 0; i < count; ++i) order[i] = i;
  std::mt19937 random(7);
  std::shuffle(order.begin(), order.end(), random);
  std::vector<std::string> names(count);
  char text[40];
  for (uint32_t i = 0; i < count; ++i) {
    std::snprintf(text, sizeof text, "customer %09u of the list   ", order[i]);
    names[i].assign(text, 30);
  }
  return names;
}

bool MakeData(const char* name, const std::vector<std::string>& names) {
  const FieldDescriptor field = bench::Field("NAME", 'C', 30);
  uint16_t data = 0;
  if (bench::CreateData(name, &field, 1) != 0 || bench::OpenData(name, &data))
    return false;
  char record[31];
  record[0] = ' ';
  AccessPack add{};
  add.func = OP_ADD_RECORD;
  add.handle = data;
  add.recbuffer = record;
  for (const std::string& n : names) {
    std::memcpy(record + 1, n.data(), 30);
    if (EngineCall(&add) != 0) return false;
  }
  HandlePack close{};
  close.func = OP_CLOSE_DATA;
  close.handle = data;
  return EngineCall(&close) == 0;
}

// Seconds the command took; negative when it failed (said on stderr).
double TimeCommand(const std::string& arguments) {
  const auto start = bench::Clock::now();
  const int code = std::system(
      (std::string(LAIDB_PATH) + " " + arguments + " >/dev/null").c_str());
  const double seconds = bench::Seconds(start);
  if (code == 0) return seconds;
  std::fprintf(stderr, "laidb %s failed (%d)\n", arguments.c_str(), code);
  return -1;
}

#if defined(HAVE_SQLITE)
double SqliteCreateIndex(const std::vector<std::string>& names) {
  sqlite3* db = bench::OpenUnsyncedSqlite("names.sqlite");
  sqlite3_stmt* insert = nullptr;
  if (db == nullptr ||
      sqlite3_exec(db, "CREATE TABLE t (name TEXT); BEGIN", nullptr, nullptr,
                   nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?)", -1, &insert,
                         nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: cannot make the table\n");
    std::exit(1);
  }
  for (const std::string& n : names) {
    sqlite3_bind_text(insert, 1, n.data(), 30, SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  const auto start = bench::Clock::now();
  if (sqlite3_exec(db, "CREATE UNIQUE INDEX t_name ON t (name)", nullptr,
                   nullptr, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: CREATE INDEX failed\n");
    std::exit(1);
  }
  const double seconds = bench::Seconds(start);
  sqlite3_close(db);
  return seconds;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const uint32_t count =
      argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10))
               : 840000;
  bench::ScratchDir dir;
  if (!dir.Enter(std::filesystem::temp_directory_path() /
                 "laidb_index_bench.XXXXXX")) {
    std::fprintf(stderr, "cannot make a scratch directory\n");
    return 1;
  }
  const std::vector<std::string> names = Names(count);
  if (bench::StartEngine() != 0 || !MakeData("NAMES.DBF", names)) {
    std::fprintf(stderr, "cannot make the data file\n");
    return 1;
  }
  bench::StopEngine();
  const double index =
      TimeCommand("index NAMES.DBF NAMES.IX --key NAME --unique");
  const double reindex =
      index < 0 ? -1 : TimeCommand("reindex NAMES.DBF NAMES.IX");
  if (reindex < 0) {
    dir.Leave();
    return 1;
  }
  std::printf("%u records of a 30-byte key\n", count);
  std::printf("  laidb index (own build)    %8.3f s\n", index);
  std::printf("  laidb reindex (own build)  %8.3f s\n", reindex);
#if defined(HAVE_SQLITE)
  const double sqlite = SqliteCreateIndex(names);
  std::printf("  SQLite CREATE UNIQUE INDEX %8.3f s\n", sqlite);
  std::printf("  ratio laidb index / SQLite   %6.2f\n", index / sqlite);
  std::printf("  ratio laidb reindex / SQLite %6.2f\n", reindex / sqlite);
#endif
  dir.Leave();
  return 0;
}
