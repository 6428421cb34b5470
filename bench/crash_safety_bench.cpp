// crash_safety_bench.cpp - what crash safety costs: the same workloads with
// the index journal, the synced record count and the rebuild's empty header
// on, and with all of it switched off, in one run, with the ratios.
//
// Workloads (records of 16 bytes: tag, a signed 32-bit CODENUMBER, an 11-byte
// CODENAME; a unique index over CODENUMBER and a non-unique one over
// CODENAME):
//  - cycles: lock both indexes and the data file (80), insert one record into
//    both indexes (65), unlock (81), CYCLES times;
//  - inserts: INSERTS plain requests 65 into both indexes, no locks;
//  - appends and rebuild: the speed test's APPENDS records added with
//    request 32 and flushed, then the unique index rebuilt (67).
// Each workload runs ROUNDS times in each setting, the settings taking
// turns; the best time of each setting counts.
//
// Usage: crash_safety_bench [CYCLES INSERTS APPENDS ROUNDS]
//        (default 20000 100000 1000000 5)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "bench/bench_support.h"
#include "engine/core/engine_call.h"
#include "engine/core/engine_state.h"

// Built against the engine as it was before crash safety (by
// scripts/crash_bench_before.sh) there is no switch: the runs marked "on"
// are that engine, and none is marked "off".
#if __has_include("engine/index/index_journal.h")
#define HAVE_CRASH_SWITCH 1
#endif

namespace {

using bench::Clock;
using bench::Seconds;

[[noreturn]] void Die(const char* what, unsigned status) {
  std::fprintf(stderr, "crash_safety_bench: %s failed with %u\n", what, status);
  std::exit(1);
}

void Check(const char* what, uint16_t status) {
  if (status != 0) Die(what, status);
}

struct Files {
  uint16_t data = 0, unique = 0, group = 0;
};

// A fresh data file and, when indexed, both indexes, open.
Files Create(bool indexed) {
  Files f;
  const std::string stem = bench::RunFileStem("crash");
  const std::string data = stem + ".DBF";
  Check("create data", bench::CreateData(data.c_str(), bench::CodeFields(), 2));
  Check("open data", bench::OpenData(data.c_str(), &f.data));
  const std::string unique = stem + ".IXU", group = stem + ".IXG";
  Check("create unique",
        bench::CreateIndex(unique.c_str(), "CODENUMBER", f.data, 0x8021));
  Check("open unique", bench::OpenIndex(unique.c_str(), f.data, &f.unique));
  if (indexed) {
    Check("create group",
          bench::CreateIndex(group.c_str(), "CODENAME", f.data, KEY_CHARACTER));
    Check("open group", bench::OpenIndex(group.c_str(), f.data, &f.group));
  }
  return f;
}

struct Chain {
  AccessPack packs[2]{};
  uint8_t record[16]{};
  uint8_t keys[2][64]{};
  explicit Chain(const Files& f) {
    const uint16_t handles[] = {f.unique, f.group};
    for (int i = 0; i < 2; ++i) {
      packs[i].handle = handles[i];
      packs[i].recbuffer = record;
      packs[i].keybuffer = keys[i];
      packs[i].nextpack = i == 0 ? &packs[1] : nullptr;
    }
  }
  // Record i: key i scattered over the key range, a name of few bodies.
  uint16_t Request(uint16_t func, int32_t i) {
    record[0] = ' ';
    const int32_t key = static_cast<int32_t>((int64_t{i} * 7919) % 1000003);
    std::memcpy(record + 1, &key, 4);
    std::snprintf(reinterpret_cast<char*>(record) + 5, 12, "NAME%07d", i % 997);
    for (AccessPack& p : packs) {
      p.func = func;
      p.recno = 0;
    }
    return EngineCall(&packs[0]);
  }
};

double Cycles(int32_t n) {
  Files f = Create(true);
  Chain chain(f);
  const auto start = Clock::now();
  for (int32_t i = 0; i < n; ++i) {
    Check("lock", chain.Request(OP_LOCK, i));
    Check("insert", chain.Request(OP_INSERT, i));
    Check("unlock", chain.Request(OP_UNLOCK, i));
  }
  const double took = Seconds(start);
  bench::StopEngine();
  return took;
}

double Inserts(int32_t n) {
  Files f = Create(true);
  Chain chain(f);
  const auto start = Clock::now();
  for (int32_t i = 0; i < n; ++i) Check("insert", chain.Request(OP_INSERT, i));
  bench::StopEngine();  // the close writes the headers back
  return Seconds(start);
}

struct AppendTimes {
  double add = 0, rebuild = 0;
};

AppendTimes Appends(int32_t n) {
  Files f = Create(false);
  AppendTimes t;
  uint8_t record[16] = {' '};
  AccessPack add{};
  add.func = OP_ADD_RECORD;
  add.handle = f.data;
  add.recbuffer = record;
  auto start = Clock::now();
  for (int32_t i = 0; i < n; ++i) {
    const int32_t key = i - 3;
    std::memcpy(record + 1, &key, 4);
    add.func = OP_ADD_RECORD;
    Check("add", EngineCall(&add));
  }
  HandlePack flush{OP_FLUSH_DATA_HEADER, 0, f.data};
  Check("flush", EngineCall(&flush));
  t.add = Seconds(start);
  AccessPack rebuild{};
  rebuild.func = OP_REINDEX;
  rebuild.handle = f.unique;
  start = Clock::now();
  Check("rebuild", EngineCall(&rebuild));
  t.rebuild = Seconds(start);
  bench::StopEngine();
  return t;
}

void SetSafety(bool on) {
#ifdef HAVE_CRASH_SWITCH
  engine::Engine().crash_safety_off = !on;
#else
  (void)on;
#endif
}

bool SafetyOn() {
#ifdef HAVE_CRASH_SWITCH
  return !engine::Engine().crash_safety_off;
#else
  return true;
#endif
}

// Best of rounds runs of work in each setting, the settings taking turns.
void Compare(const char* name, int rounds, const std::function<double()>& work,
             const char* unit_note) {
  double best[2] = {1e30, 1e30};  // [0] safety on, [1] off
#ifdef HAVE_CRASH_SWITCH
  constexpr int kSettings = 2;
#else
  constexpr int kSettings = 1;
#endif
  for (int r = 0; r < rounds; ++r) {
    for (int off = 0; off < kSettings; ++off) {
      SetSafety(off == 0);
      bench::ScratchDir dir;
      if (!dir.Enter("/tmp/crash_benchXXXXXX")) Die("scratch directory", 0);
      if (const uint16_t s = bench::StartEngine();
          s != 0 && s != ERR_ALREADY_STARTED)
        Die("engine start", s);
      const double t = work();
      dir.Leave();
      if (t < best[off]) best[off] = t;
    }
  }
  SetSafety(true);
  std::printf("%-26s on %8.4f s   off %8.4f s   ratio %.3f  %s\n", name,
              best[0], best[1], best[0] / best[1], unit_note);
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t cycles = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int32_t inserts = argc > 2 ? std::atoi(argv[2]) : 100000;
  const int32_t appends = argc > 3 ? std::atoi(argv[3]) : 1000000;
  const int rounds = argc > 4 ? std::atoi(argv[4]) : 5;
  std::printf("crash safety on against off (best of %d rounds each)\n", rounds);
  Compare(
      "lock/insert/unlock cycles", rounds, [&] { return Cycles(cycles); },
      (std::to_string(cycles) + " cycles, two indexes").c_str());
  Compare(
      "plain combined inserts", rounds, [&] { return Inserts(inserts); },
      (std::to_string(inserts) + " requests 65, two indexes").c_str());
  AppendTimes best_on{1e30, 1e30}, best_off{1e30, 1e30};
  Compare(
      "speed test appends", rounds,
      [&] {
        const AppendTimes t = Appends(appends);
        AppendTimes& best = SafetyOn() ? best_on : best_off;
        if (t.rebuild < best.rebuild) best.rebuild = t.rebuild;
        return t.add;
      },
      (std::to_string(appends) + " requests 32 and a flush").c_str());
  std::printf("%-26s on %8.4f s   off %8.4f s   ratio %.3f  %s\n",
              "speed test rebuild", best_on.rebuild, best_off.rebuild,
              best_on.rebuild / best_off.rebuild,
              (std::to_string(appends) + " records, unique index").c_str());
  return 0;
}
