// bench_support.h - what the benchmark programs share: the clock, the
// engine's start and stop, field descriptors and the engine's data and index
// files made through its requests, per-run file names, a scratch directory,
// and SQLite opened the way every peer run uses it.
//
// Header-only: each *_bench.cpp is a program of its own. The helpers return
// the request's result and never exit, so each program keeps its own way of
// reporting a failure.
#ifndef BENCH_BENCH_SUPPORT_H
#define BENCH_BENCH_SUPPORT_H

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/engine_call.h"

#if defined(HAVE_SQLITE)
#include <sqlite3.h>
#endif

namespace bench {

using Clock = std::chrono::steady_clock;

// Seconds from since to now.
inline double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// The middle of the values (the upper of the two middle ones).
inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Request 0; its result (ERR_ALREADY_STARTED when the engine runs already).
inline uint16_t StartEngine() {
  InitPack init{};
  init.func = OP_INIT;
  return EngineCall(&init);
}

// Request 1: closes every file the engine has open.
inline void StopEngine() {
  PackHeader exit_pack{OP_EXIT, 0};
  (void)EngineCall(&exit_pack);
}

inline FieldDescriptor Field(const char* name, char type, uint8_t length) {
  FieldDescriptor d{};
  std::memcpy(d.name, name, std::min(std::strlen(name), sizeof d.name));
  d.type = static_cast<uint8_t>(type);
  d.length = length;
  return d;
}

// The speed test's layout: CODENUMBER 'B' 4, CODENAME 'C' 11 (16-byte
// records with the tag).
inline const FieldDescriptor* CodeFields() {
  static const FieldDescriptor fields[2] = {Field("CODENUMBER", 'B', 4),
                                            Field("CODENAME", 'C', 11)};
  return fields;
}

// Request 10 over count descriptors.
inline uint16_t CreateData(const char* name, const FieldDescriptor* fields,
                           uint16_t count, uint16_t id = 0) {
  CreateDataPack create{};
  create.func = OP_CREATE_DATA;
  create.filename = name;
  create.fieldcount = count;
  create.fieldlist = fields;
  create.fileid = id;
  return EngineCall(&create);
}

// Request 11, read-write and deny none; *handle holds the pack's handle.
inline uint16_t OpenData(const char* name, uint16_t* handle) {
  OpenDataPack open{};
  open.func = OP_OPEN_DATA;
  open.filename = name;
  open.mode = OPEN_READ_WRITE | SHARE_DENY_NONE;
  const uint16_t status = EngineCall(&open);
  *handle = open.handle;
  return status;
}

// Request 20 over the open data file data.
inline uint16_t CreateIndex(const char* name, const char* expression,
                            uint16_t data, uint16_t flags,
                            uint16_t codepage = 0, uint16_t country = 0) {
  CreateIndexPack create{};
  create.func = OP_CREATE_INDEX;
  create.filename = name;
  create.keyexpression = expression;
  create.datahandle = data;
  create.keyflags = flags;
  create.codepage = codepage;
  create.countrycode = country;
  return EngineCall(&create);
}

// Request 21 against data, read-write and deny none; *handle as for OpenData.
inline uint16_t OpenIndex(const char* name, uint16_t data, uint16_t* handle) {
  OpenIndexPack open{};
  open.func = OP_OPEN_INDEX;
  open.filename = name;
  open.mode = OPEN_READ_WRITE | SHARE_DENY_NONE;
  open.datahandle = data;
  const uint16_t status = EngineCall(&open);
  *handle = open.handle;
  return status;
}

// The stem of this run's file names: program, a dot and the process id, so
// runs side by side never share a file.
inline std::string RunFileStem(const char* program) {
  return std::string(program) + "." + std::to_string(getpid());
}

// A fresh directory made from pattern (ending in XXXXXX) that is the
// current directory until Leave, which goes back and removes it.
struct ScratchDir {
  std::filesystem::path previous;
  std::string path;

  // False when the directory cannot be made; the current one is unchanged.
  bool Enter(std::string pattern) {
    if (mkdtemp(pattern.data()) == nullptr) return false;
    path = pattern;
    previous = std::filesystem::current_path();
    std::filesystem::current_path(path);
    return true;
  }
  void Leave() {
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(path);
  }
};

#if defined(HAVE_SQLITE)
// Opens name with syncing off (the engine does not sync either) and a busy
// timeout; null when the database cannot be opened.
inline sqlite3* OpenUnsyncedSqlite(const char* name) {
  sqlite3* db = nullptr;
  if (sqlite3_open(name, &db) != SQLITE_OK) return nullptr;
  // Programs sharing the database wait for each other's locks; the pragma
  // already reads the schema, which another program opening it may hold.
  sqlite3_busy_timeout(db, 60000);
  if (sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}
#endif

}  // namespace bench

#endif  // BENCH_BENCH_SUPPORT_H
