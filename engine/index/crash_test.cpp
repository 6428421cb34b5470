// Programs killed in the middle of their work: packing, rebuilds, key stores
// and deletes, requests 65 and 66 without locks, appends, and writers under
// locks.
//
// Each scenario runs in a forked child that starts from the same files. The
// child is killed just before each of its file-changing calls in turn (the
// stand-in's seam, which counts writes through mappings too), and at random
// instants from outside; then this program opens the files as a fresh
// program would, and the index checker and a comparison with the records
// expected decide. The writers under locks are killed at random while the
// others go on, and must find nothing half-done.
//
// The counts here keep the suite short; scripts/crash_kills.sh runs the
// larger ones (CRASH_FULL=1) and prints the counts of every scenario.
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/index/index_check.h"
#include "engine/index/index_state.h"
#include "platform/dos/dos_seams.h"
#include "testing/engine_fixture.h"
#include "testing/lock_fixture.h"

namespace {

using namespace lock_testing;
using Clock = std::chrono::steady_clock;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

bool Full() {
  const char* v = std::getenv("CRASH_FULL");
  return v != nullptr && v[0] == '1';
}

// ---- Children
// -----------------------------------------------------------------

struct Ending {
  bool killed = false;  // ended by SIGKILL
  int code = -1;        // exit code otherwise
  // From the fork to the end of body as the child saw it (0 when killed):
  // the span a random kill can land in, without the parent's polling.
  std::chrono::microseconds ran{0};
};

// Runs body in a forked child, which dies just before its kill_before-th
// file-changing call (0: never) or is killed after after_us microseconds
// (0: never). *changes (when given) gets the calls a child that was not
// killed made. A child that runs past a minute is killed and reported so.
Ending RunChild(const std::function<int()>& body, uint32_t kill_before,
                uint32_t after_us, std::atomic<uint32_t>* changes = nullptr) {
  auto* ended = static_cast<std::atomic<int64_t>*>(
      mmap(nullptr, sizeof(std::atomic<int64_t>), PROT_READ | PROT_WRITE,
           MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  new (ended) std::atomic<int64_t>(0);
  const auto forked = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dos::seams::Reset();
    dos::seams::KillBeforeChange(kill_before);
    const int code = body();
    ended->store(Clock::now().time_since_epoch().count());
    if (changes != nullptr) changes->store(dos::seams::ChangeCount());
    _exit(code);
  }
  Ending ending;
  if (pid < 0) {
    munmap(ended, sizeof(std::atomic<int64_t>));
    return ending;
  }
  if (after_us != 0) {
    usleep(after_us);
    kill(pid, SIGKILL);
  }
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      (void)waitpid(pid, &status, 0);
      return ending;
    }
    usleep(200);
  }
  if (WIFSIGNALED(status)) ending.killed = WTERMSIG(status) == SIGKILL;
  if (WIFEXITED(status)) ending.code = WEXITSTATUS(status);
  if (const int64_t at = ended->load(); at != 0) {
    ending.ran = std::chrono::duration_cast<std::chrono::microseconds>(
        Clock::time_point(Clock::duration(at)) - forked);
  }
  munmap(ended, sizeof(std::atomic<int64_t>));
  return ending;
}

// ---- What a fresh program finds
// ------------------------------------------------

struct Entry {
  std::string key;  // the key's body: ID, or GRP without the enumerator
  uint32_t recno;
  bool operator<(const Entry& o) const {
    return key != o.key ? key < o.key : recno < o.recno;
  }
  bool operator==(const Entry& o) const {
    return key == o.key && recno == o.recno;
  }
};

struct View {
  std::string fault;  // empty when the files opened and both indexes are sound
  uint32_t count = 0;
  std::vector<Bytes> records;  // records 1..count
  std::vector<Entry> unique, group;
};

// Every entry of index, in order: key body (body bytes) and record number.
std::string WalkEntries(uint16_t index, size_t body, std::vector<Entry>* out) {
  std::array<uint8_t, 64> key{};
  AccessPack p{};
  p.handle = index;
  p.keybuffer = key.data();
  uint16_t status = Call(p, OP_FIRST_KEY);
  if (status == ERR_INDEX_EMPTY) return "";
  while (status == 0) {
    out->push_back(
        Entry{std::string(reinterpret_cast<char*>(key.data()), body), p.recno});
    status = Call(p, OP_NEXT_KEY);
  }
  return status == ERR_END_OF_INDEX
             ? ""
             : "walk ended with " + std::to_string(status);
}

// Opens the data file and both indexes (which finishes or rolls back what a
// killed program left), checks both indexes, reads every record and walks
// both indexes; closes everything again.
View Look() {
  View view;
  Program s;
  if (const uint16_t status = s.Open()) {
    view.fault = "open: " + std::to_string(status);
    s.Close();
    return view;
  }
  for (uint16_t handle : {s.unique, s.group}) {
    engine::IndexState* index = nullptr;
    engine::IndexCheckReport report{};
    if (engine::LookupIndex(handle, &index) != 0 ||
        engine::CheckIndex(*index, &report) != 0) {
      view.fault = std::string("index ") +
                   (handle == s.unique ? "unique" : "group") + ": " +
                   report.fault;
    }
  }
  view.count = RecordCountOf(s.data);
  for (uint32_t n = 1; n <= view.count && view.fault.empty(); ++n) {
    Bytes record(kRecordLength);
    AccessPack p{};
    p.handle = s.data;
    p.recno = n;
    p.recbuffer = record.data();
    if (Call(p, OP_GET_RECORD) != 0) view.fault = "record unreadable";
    view.records.push_back(record);
  }
  if (view.fault.empty()) view.fault = WalkEntries(s.unique, 8, &view.unique);
  if (view.fault.empty()) view.fault = WalkEntries(s.group, 2, &view.group);
  if (const uint16_t status = s.Close(); status != 0 && view.fault.empty())
    view.fault = "close: " + std::to_string(status);
  return view;
}

std::string IdOfRecord(const Bytes& r) {
  return std::string(reinterpret_cast<const char*>(r.data()) + 1, 8);
}
std::string GroupOfRecord(const Bytes& r) {
  return std::string(reinterpret_cast<const char*>(r.data()) + 9, 2);
}

// Every key names a record within the count that holds that key, at most
// once per index. *missing gets the records without a key in some index.
std::string KeysHoldTheirRecords(const View& v, std::set<uint32_t>* missing) {
  if (!v.fault.empty()) return v.fault;
  const struct {
    const std::vector<Entry>* entries;
    std::string (*field)(const Bytes&);
  } indexes[] = {{&v.unique, IdOfRecord}, {&v.group, GroupOfRecord}};
  for (const auto& ix : indexes) {
    std::vector<bool> seen(v.count + 1, false);
    for (const Entry& e : *ix.entries) {
      if (e.recno == 0 || e.recno > v.count)
        return "key " + e.key + " names record " + std::to_string(e.recno) +
               " beyond the count " + std::to_string(v.count);
      if (ix.field(v.records[e.recno - 1]) != e.key)
        return "key " + e.key + " names record " + std::to_string(e.recno) +
               ", which holds " + ix.field(v.records[e.recno - 1]);
      if (seen[e.recno])
        return "record " + std::to_string(e.recno) + " has two keys";
      seen[e.recno] = true;
    }
    for (uint32_t n = 1; n <= v.count; ++n) {
      if (!seen[n]) missing->insert(n);
    }
  }
  return "";
}

// ---- The files and their images
// ----------------------------------------------

const char* const kFiles[] = {kDataName, kUniqueName, kGroupName};

struct Images {
  std::map<std::string, Bytes> files;
};

Images Save() {
  Images images;
  for (const char* name : kFiles) images.files[name] = ReadFileBytes(name);
  return images;
}

// Puts the files back as the scenario starts from, with no journal, copy or
// temporary file beside them.
void Restore(const Images& images) {
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    const std::string name = e.path().filename().string();
    if (name.find("-journal") != std::string::npos ||
        name.find("-pack") != std::string::npos)
      std::filesystem::remove(e.path());
  }
  if (std::filesystem::exists("tmp")) std::filesystem::remove_all("tmp");
  std::filesystem::create_directory("tmp");
  for (const auto& [name, bytes] : images.files) WriteFileBytes(name, bytes);
}

Bytes RecordOf(uint32_t writer, uint32_t n) {
  return Record(IdOf(writer, n), std::string(1, char('A' + n % 7)) + "x");
}

// Record n of the locked writer numbered id: IDs unique over 10,000 writers
// of 10,000 records each.
Bytes LockedRecordOf(uint32_t id, uint32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "%04u%04u", id % 10000, n % 10000);
  return Record(text, std::string(1, char('A' + n % 7)) + "w");
}

// Adds records first..last of writer through request 65 (both indexes).
uint16_t InsertRecords(Program& s, uint32_t writer, uint32_t first,
                       uint32_t last) {
  for (uint32_t n = first; n <= last; ++n) {
    if (const uint16_t r = s.Insert(RecordOf(writer, n))) return r;
  }
  return 0;
}

// The environment of both programs: TMP names the folder tmp.
void UseTmpFolder() {
  static const char block[] = "TMP=tmp\0";
  dos::seams::SetEnvironment(std::span<const char>(block, sizeof block));
}

// ---- The run of one scenario
// -----------------------------------------------------

struct Scenario {
  const char* name;
  Images start;
  std::function<int()> body;           // the child's work
  std::function<std::string()> judge;  // fault after a run, or ""
};

struct Tally {
  uint32_t points = 0, point_bad = 0, random = 0, random_bad = 0;
  std::string first_fault;
};

void Judge(const Scenario& s, const std::string& what, bool* bad,
           Tally* tally) {
  const std::string fault = s.judge();
  *bad = !fault.empty();
  if (*bad && tally->first_fault.empty())
    tally->first_fault = what + ": " + fault;
}

// The child's work undisturbed, killed before each of its file-changing calls
// and killed at random_kills random instants.
Tally RunScenario(const Scenario& s, uint32_t random_kills) {
  Tally tally;
  std::atomic<uint32_t>* changes = static_cast<std::atomic<uint32_t>*>(
      mmap(nullptr, sizeof(std::atomic<uint32_t>), PROT_READ | PROT_WRITE,
           MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  new (changes) std::atomic<uint32_t>(0);
  Restore(s.start);
  const auto started = Clock::now();
  const Ending plain = RunChild(s.body, 0, 0, changes);
  auto took = std::chrono::duration_cast<std::chrono::microseconds>(
      Clock::now() - started);
  if (plain.ran.count() > 0) took = plain.ran;
  bool bad = false;
  Judge(s, "undisturbed", &bad, &tally);
  if (plain.killed || plain.code != 0)
    tally.first_fault =
        "undisturbed run ended with " + std::to_string(plain.code);
  const uint32_t points = changes->load();
  munmap(changes, sizeof(std::atomic<uint32_t>));
  if (!tally.first_fault.empty()) return tally;

  for (uint32_t k = 1; k <= points; ++k) {
    Restore(s.start);
    const Ending e = RunChild(s.body, k, 0);
    if (!e.killed) {
      tally.first_fault = "no kill before change " + std::to_string(k);
      return tally;
    }
    ++tally.points;
    Judge(s, "killed before change " + std::to_string(k), &bad, &tally);
    tally.point_bad += bad;
  }

  // Random instants fall within the shortest of a few undisturbed runs.
  auto shortest = took;
  for (int i = 0; i < 3; ++i) {
    Restore(s.start);
    const auto begun = Clock::now();
    const Ending e = RunChild(s.body, 0, 0);
    shortest = std::min(
        shortest, e.ran.count() > 0
                      ? e.ran
                      : std::chrono::duration_cast<std::chrono::microseconds>(
                            Clock::now() - begun));
  }
  uint32_t seed = 12345;
  const uint32_t span = static_cast<uint32_t>(shortest.count()) + 1;
  // A kill sent after the child ended counts for nothing: on a busy machine
  // the sleep before it can overrun a short child, so there are tries to
  // spare.
  for (uint32_t tries = 0;
       tally.random < random_kills && tries < 16 * random_kills; ++tries) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t after = 1 + (seed >> 8) % span;
    Restore(s.start);
    const Ending e = RunChild(s.body, 0, after);
    if (!e.killed && e.code != 0) {
      tally.first_fault = "child ended with " + std::to_string(e.code);
      return tally;
    }
    Judge(s, "killed after " + std::to_string(after) + " us", &bad, &tally);
    if (e.killed) {
      ++tally.random;
      tally.random_bad += bad;
    } else if (bad) {
      ++tally.random_bad;
    }
  }
  return tally;
}

void Report(const char* name, const Tally& t, uint32_t random_wanted) {
  std::printf("crash %s: %u kill points, %u bad; %u random kills, %u bad\n",
              name, t.points, t.point_bad, t.random, t.random_bad);
  EXPECT_EQ(t.first_fault, "");
  EXPECT_GT(t.points, 0u);
  EXPECT_EQ(t.point_bad, 0u);
  EXPECT_EQ(t.random_bad, 0u);
  // A good share of random instants land inside the work (on a loaded
  // machine the sleep before a kill often overruns a child of a few
  // milliseconds, and that try counts for nothing).
  EXPECT_GE(t.random, random_wanted / 4);
}

class CrashTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    hint_ = dir() + "/lock-hint";
    dos::seams::UseLockHintFile(hint_.c_str());
    ASSERT_EQ(CreateFiles(), 0);
    UseTmpFolder();
  }
  void TearDown() override {
    EngineTest::TearDown();
    dos::seams::UseLockHintFile(nullptr);
  }

  // The files with the records 1..n of writer 0 in them.
  Images Filled(uint32_t n) {
    Program s;
    EXPECT_EQ(s.Open(), 0);
    EXPECT_EQ(InsertRecords(s, 0, 1, n), 0);
    EXPECT_EQ(s.Close(), 0);
    return Save();
  }

  std::string hint_;
};

uint32_t RandomKills() { return Full() ? 1000 : 60; }

// ---- Packing
// --------------------------------------------------------------------

TEST_F(CrashTest, PackLeavesTheOldFileOrThePackedOne) {
  const uint32_t records = 8000;
  Program s;
  ASSERT_EQ(s.Open(), 0);
  ASSERT_EQ(InsertRecords(s, 0, 1, records), 0);
  // Half the records deleted, in runs of two.
  for (uint32_t n = 1; n <= records; ++n) {
    if (n % 4 < 2) {
      ASSERT_EQ(DataLock(OP_DELETE_RECORD, s.data, n), 0);
    }
  }
  ASSERT_EQ(s.Close(), 0);
  const Images start = Save();
  const Bytes before = start.files.at(kDataName);
  // The packed file, as an undisturbed pack makes it here.
  uint16_t data = 0;
  ASSERT_EQ(testing_support::OpenDataFile(kDataName, &data), 0);
  ASSERT_EQ(OnHandle(OP_PACK_RECORDS, data), 0);
  ASSERT_EQ(OnHandle(OP_CLOSE_DATA, data), 0);
  const Bytes packed = ReadFileBytes(kDataName);
  ASSERT_NE(packed, before);

  Scenario scenario{
      "pack", start,
      [] {
        uint16_t h = 0;
        if (testing_support::OpenDataFile(kDataName, &h) != 0) return 1;
        if (OnHandle(OP_PACK_RECORDS, h) != 0) return 2;
        return OnHandle(OP_CLOSE_DATA, h) == 0 ? 0 : 3;
      },
      [&]() -> std::string {
        uint16_t h = 0;
        if (testing_support::OpenDataFile(kDataName, &h) != 0 ||
            OnHandle(OP_CLOSE_DATA, h) != 0)
          return "the data file does not open";
        if (testing_support::FileExists(std::string(kDataName) + "-pack"))
          return "the pack copy stayed";
        const Bytes now = ReadFileBytes(kDataName);
        if (now == before || now == packed) return "";
        return "neither the old file nor the packed one (" +
               std::to_string(now.size()) + " bytes)";
      }};
  const Tally t = RunScenario(scenario, RandomKills());
  Report("pack", t, RandomKills());
}

// ---- Rebuilding
// ------------------------------------------------------------------

TEST_F(CrashTest, RebuildLeavesTheOldTreeOrTheNewOne) {
  const uint32_t indexed = 3000, records = 10000;
  Program s;
  ASSERT_EQ(s.Open(), 0);
  ASSERT_EQ(InsertRecords(s, 0, 1, indexed), 0);
  for (uint32_t n = indexed + 1; n <= records; ++n) {
    Bytes r = RecordOf(0, n);
    AccessPack p{};
    p.handle = s.data;
    p.recbuffer = r.data();
    ASSERT_EQ(Call(p, OP_ADD_RECORD), 0);
  }
  ASSERT_EQ(s.Close(), 0);
  const Images start = Save();
  std::vector<Entry> old_tree;
  for (uint32_t n = 1; n <= indexed; ++n)
    old_tree.push_back(Entry{IdOf(0, n), n});
  std::vector<Entry> new_tree;
  for (uint32_t n = 1; n <= records; ++n)
    new_tree.push_back(Entry{IdOf(0, n), n});

  Scenario scenario{"rebuild", start,
                    [] {
                      Program p;
                      if (p.Open() != 0) return 1;
                      AccessPack pack{};
                      pack.handle = p.unique;
                      if (Call(pack, OP_REINDEX) != 0) return 2;
                      return p.Close() == 0 ? 0 : 3;
                    },
                    [&]() -> std::string {
                      const View v = Look();
                      if (!v.fault.empty()) return v.fault;
                      if (v.unique != old_tree && v.unique != new_tree)
                        return "the unique index holds " +
                               std::to_string(v.unique.size()) +
                               " keys: neither tree";
                      // The open that had the index alone removed the temporary
                      // file a killed rebuild left.
                      if (!std::filesystem::is_empty("tmp"))
                        return "a temporary file stayed after the next open";
                      Program p;
                      AccessPack pack{};
                      if (p.Open() != 0) return "no open for the next rebuild";
                      pack.handle = p.unique;
                      const uint16_t rebuilt = Call(pack, OP_REINDEX);
                      const bool keys_all = KeyCountOf(p.unique) == records;
                      p.Close();
                      if (rebuilt != 0 || !keys_all)
                        return "the next rebuild failed";
                      if (!std::filesystem::is_empty("tmp"))
                        return "a temporary file stayed after the next rebuild";
                      return "";
                    }};
  const Tally t = RunScenario(scenario, RandomKills());
  Report("rebuild", t, RandomKills());
}

// ---- Request 65 without locks
// -------------------------------------------------

TEST_F(CrashTest, InsertIntoTwoIndexesLeavesWholeIndexesOverCountedRecords) {
  const uint32_t before = 200, added = Full() ? 300 : 40;
  const Images start = Filled(before);
  Scenario scenario{"insert", start,
                    [&] {
                      Program p;
                      if (p.Open() != 0) return 1;
                      if (InsertRecords(p, 0, before + 1, before + added) != 0)
                        return 2;
                      return p.Close() == 0 ? 0 : 3;
                    },
                    [&]() -> std::string {
                      const View v = Look();
                      std::set<uint32_t> missing;
                      std::string fault = KeysHoldTheirRecords(v, &missing);
                      if (!fault.empty()) return fault;
                      if (v.count < before || v.count > before + added)
                        return "count " + std::to_string(v.count);
                      for (uint32_t n = 1; n <= v.count; ++n) {
                        if (v.records[n - 1] != RecordOf(0, n))
                          return "record " + std::to_string(n) +
                                 " is not the one added";
                      }
                      // The record in flight is counted with all its keys
                      // or not at all.
                      if (!missing.empty())
                        return "record " + std::to_string(*missing.begin()) +
                               " has no key in some index";
                      return "";
                    }};
  const Tally t = RunScenario(scenario, RandomKills());
  Report("insert", t, RandomKills());
}

// ---- Request 66 without locks
// -------------------------------------------------

TEST_F(CrashTest, UpdateNeverLeavesAKeyOverARecordThatDoesNotHoldIt) {
  const uint32_t records = 40, updates = Full() ? 200 : 30;
  const Images start = Filled(records);
  // The records after each update: versions[j] after j updates.
  std::vector<std::vector<Bytes>> versions(1);
  for (uint32_t n = 1; n <= records; ++n) versions[0].push_back(RecordOf(0, n));
  std::vector<uint32_t> target;  // the record update j + 1 rewrites
  for (uint32_t j = 0; j < updates; ++j) {
    const uint32_t r = 1 + (j * 7) % records;
    target.push_back(r);
    versions.push_back(versions.back());
    Bytes next = Record(IdOf(9, j), std::string(1, char('a' + j % 5)) + "y");
    if (j % 4 == 3) next = Record(IdOfRecord(versions.back()[r - 1]), "zz");
    versions.back()[r - 1] = next;
  }
  Scenario scenario{
      "update", start,
      [&] {
        Program p;
        if (p.Open() != 0) return 1;
        for (uint32_t j = 0; j < updates; ++j) {
          p.record = versions[j + 1][target[j] - 1];
          if (Call(*p.Chain(target[j]), OP_UPDATE) != 0) return 2;
        }
        return p.Close() == 0 ? 0 : 3;
      },
      [&]() -> std::string {
        const View v = Look();
        std::set<uint32_t> missing;
        std::string fault = KeysHoldTheirRecords(v, &missing);
        if (!fault.empty()) return fault;
        // The records are those after some number of updates, each with
        // all its keys.
        if (!missing.empty()) return "a record lost its keys";
        for (uint32_t j = 0; j <= updates; ++j) {
          if (v.records == versions[j]) return "";
        }
        return "the records are not those after any number of updates";
      }};
  const Tally t = RunScenario(scenario, RandomKills());
  Report("update", t, RandomKills());
}

// ---- Appends (request 32)
// -------------------------------------------------------------

TEST_F(CrashTest, AKilledAppenderLeavesAFileTheNextWriteOpenRepairs) {
  const uint32_t before = 100, added = Full() ? 6000 : 400;
  const uint32_t flush_every = Full() ? 700 : 150;
  const Images start = Filled(before);
  Scenario scenario{
      "append", start,
      [&] {
        uint16_t h = 0;
        if (testing_support::OpenDataFile(kDataName, &h, kShared) != 0)
          return 1;
        for (uint32_t n = before + 1; n <= before + added; ++n) {
          Bytes r = RecordOf(0, n);
          AccessPack p{};
          p.handle = h;
          p.recbuffer = r.data();
          if (Call(p, OP_ADD_RECORD) != 0) return 2;
          if (n % flush_every == 0 && OnHandle(OP_FLUSH_DATA_HEADER, h) != 0)
            return 3;
        }
        return OnHandle(OP_CLOSE_DATA, h) == 0 ? 0 : 4;
      },
      [&]() -> std::string {
        uint16_t h = 0;
        if (testing_support::OpenDataFile(kDataName, &h, kShared) != 0 ||
            OnHandle(OP_CLOSE_DATA, h) != 0)
          return "the data file does not open";
        const Bytes file = ReadFileBytes(kDataName);
        const uint32_t count = file[4] | file[5] << 8 | file[6] << 16;
        if (count < before || count > before + added)
          return "count " + std::to_string(count);
        if (file.size() != kHeaderLength + count * kRecordLength + 1u ||
            file.back() != 0x1A)
          return std::to_string(file.size()) + " bytes for " +
                 std::to_string(count) + " records, ending in " +
                 std::to_string(file.back());
        for (uint32_t n = 1; n <= count; ++n) {
          const Bytes want = RecordOf(0, n);
          if (!std::equal(
                  want.begin(), want.end(),
                  file.begin() + kHeaderLength + (n - 1) * kRecordLength))
            return "record " + std::to_string(n) + " is not the one added";
        }
        return "";
      }};
  const Tally t = RunScenario(scenario, RandomKills());
  Report("append", t, RandomKills());
}

// ---- Requests 45 and 46
// -----------------------------------------------------------

TEST_F(CrashTest, StoresAndDeletesOfKeysAreWholeEach) {
  // Steps below the record count touch each record once.
  const uint32_t records = 300, steps = Full() ? 298 : 60;
  const Images start = Filled(records);
  // The unique index's entries after each step: a delete of a record's key
  // or a store of a new key for it.
  std::vector<std::set<Entry>> models(1);
  for (uint32_t n = 1; n <= records; ++n)
    models[0].insert(Entry{IdOf(0, n), n});
  struct Step {
    uint16_t func;
    Entry entry;
  };
  std::vector<Step> plan;
  for (uint32_t i = 0; i < steps; ++i) {
    const uint32_t r = 1 + (i * 37) % records;
    const Step step = i % 2 == 0 ? Step{OP_DELETE_KEY, {IdOf(0, r), r}}
                                 : Step{OP_STORE_KEY, {IdOf(5, i), r}};
    plan.push_back(step);
    models.push_back(models.back());
    if (step.func == OP_DELETE_KEY) {
      models.back().erase(step.entry);
    } else {
      models.back().insert(step.entry);
    }
  }
  Scenario scenario{
      "keys", start,
      [&] {
        Program p;
        if (p.Open() != 0) return 1;
        for (const Step& step : plan) {
          std::array<uint8_t, 64> key{};
          std::memcpy(key.data(), step.entry.key.data(), 8);
          AccessPack pack{};
          pack.handle = p.unique;
          pack.recno = step.entry.recno;
          pack.keybuffer = key.data();
          if (Call(pack, step.func) != 0) return 2;
        }
        return p.Close() == 0 ? 0 : 3;
      },
      [&]() -> std::string {
        const View v = Look();
        if (!v.fault.empty()) return v.fault;
        const std::set<Entry> found(v.unique.begin(), v.unique.end());
        for (const auto& model : models) {
          if (found == model) return "";
        }
        return "the unique index holds " + std::to_string(found.size()) +
               " keys: not the keys after any number of steps";
      }};
  const Tally t = RunScenario(scenario, RandomKills());
  Report("keys", t, RandomKills());
}

// ---- Writers under locks
// ------------------------------------------------------

struct WriterSlot {
  std::atomic<uint32_t> inserted;  // requests 65 that returned 0
  std::atomic<uint32_t> in_lock;   // 1 between request 80 and request 81
  std::atomic<uint32_t> failure;   // func * 65536 + stat of a failure
};

struct LockedRun {
  std::atomic<uint32_t> stop;
  WriterSlot slots[64];
};

// Lock, insert, unlock until told to stop; IDs of writer id are its own.
int LockedWriter(uint32_t id, WriterSlot* slot,
                 const std::atomic<uint32_t>& stop) {
  Program p;
  // The others hold the files locked most of the time: an open that meets
  // their lock (its header reads fail with 33), or a journal another open
  // holds alone for a moment (32), is tried again. A writer told to stop
  // while it is still opening has nothing half-done.
  for (uint16_t opened = p.Open(); opened != 0; opened = p.Open()) {
    p.Close();
    if (opened != ERR_LOCK_VIOLATION && opened != ERR_SHARING_VIOLATION) {
      slot->failure.store(OP_OPEN_INDEX * 65536u + opened);
      return 1;
    }
    if (stop.load() != 0) return 0;
    usleep(100);
  }
  uint32_t n = 0;
  while (stop.load() == 0) {
    const uint16_t locked = p.Chained(OP_LOCK);
    if (locked != 0) {
      const uint16_t stat = +p.chain[locked == 3 ? 0 : locked - 1].stat;
      if (stat != ERR_LOCK_VIOLATION) {
        slot->failure.store(OP_LOCK * 65536u + stat);
        return 2;
      }
      usleep(50);
      continue;
    }
    slot->in_lock.store(1);
    const uint16_t inserted = p.Insert(LockedRecordOf(id, n));
    if (inserted != 0) {
      slot->failure.store(OP_INSERT * 65536u + p.chain[inserted - 1].stat);
      return 3;
    }
    ++n;
    slot->inserted.fetch_add(1);
    const uint16_t unlocked = p.Chained(OP_UNLOCK);
    slot->in_lock.store(0);
    if (unlocked != 0) {
      slot->failure.store(OP_UNLOCK * 65536u + unlocked);
      return 4;
    }
  }
  return p.Close() == 0 ? 0 : 5;
}

TEST_F(CrashTest, WritersUnderLocksKilledAtRandomLeaveNothingHalfDone) {
  const uint32_t kills_wanted = Full() ? 1000 : 40;
  constexpr uint32_t kWriters = 4;
  void* page = mmap(nullptr, sizeof(LockedRun), PROT_READ | PROT_WRITE,
                    MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(page, MAP_FAILED);
  auto* run = new (page) LockedRun{};
  struct Writer {
    pid_t pid;
    uint32_t slot;
  };
  uint32_t next_slot = 0;
  auto spawn = [&]() -> Writer {
    const uint32_t slot = next_slot++ % 64;
    run->slots[slot].inserted.store(0);
    run->slots[slot].in_lock.store(0);
    run->slots[slot].failure.store(0);
    // Writer numbers give the records their IDs: 10 on, one per program.
    const uint32_t id = 10 + next_slot;
    const pid_t pid = fork();
    if (pid == 0) {
      dos::seams::Reset();
      _exit(LockedWriter(id, &run->slots[slot], run->stop));
    }
    return Writer{pid, slot};
  };
  std::vector<Writer> writers;
  for (uint32_t w = 0; w < kWriters; ++w) writers.push_back(spawn());

  uint32_t kills = 0, in_lock_kills = 0, failures = 0, inserted = 0;
  uint32_t first_failure = 0, seed = 99;
  const auto deadline = Clock::now() + std::chrono::seconds(Full() ? 900 : 60);
  while (kills < kills_wanted && Clock::now() < deadline) {
    seed = seed * 1103515245u + 12345u;
    usleep(300 + (seed >> 8) % 2000);
    Writer& victim = writers[(seed >> 4) % kWriters];
    // Every other kill waits (a little) for the victim to hold the lock.
    const auto wait_until = Clock::now() + std::chrono::milliseconds(3);
    while ((seed & 0x100) != 0 && run->slots[victim.slot].in_lock.load() == 0 &&
           Clock::now() < wait_until) {
    }
    const bool held = run->slots[victim.slot].in_lock.load() != 0;
    kill(victim.pid, SIGKILL);
    int status = 0;
    (void)waitpid(victim.pid, &status, 0);
    if (!WIFSIGNALED(status)) {
      ++failures;
      if (first_failure == 0) first_failure = run->slots[victim.slot].failure;
    }
    ++kills;
    in_lock_kills += held;
    inserted += run->slots[victim.slot].inserted.load();
    victim = spawn();
  }
  run->stop.store(1);
  for (Writer& w : writers) {
    int status = 0;
    (void)waitpid(w.pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ++failures;
      if (first_failure == 0) first_failure = run->slots[w.slot].failure;
    }
    inserted += run->slots[w.slot].inserted.load();
  }
  munmap(page, sizeof(LockedRun));
  std::printf(
      "crash locked writers: %u random kills (%u holding the chain lock), "
      "%u writers failed\n",
      kills, in_lock_kills, failures);
  EXPECT_EQ(failures, 0u) << "func " << first_failure / 65536 << " status "
                          << first_failure % 65536;
  EXPECT_EQ(kills, kills_wanted);
  EXPECT_GT(in_lock_kills, 0u);

  const View v = Look();
  std::set<uint32_t> missing;
  EXPECT_EQ(KeysHoldTheirRecords(v, &missing), "");
  // Every record has both keys: a killed writer's record in flight is there
  // whole or not at all.
  EXPECT_EQ(missing.size(), 0u);
  EXPECT_GE(v.count, inserted);
  EXPECT_LE(v.count, inserted + kills);
  std::printf("crash locked writers: %u records, %zu without keys\n", v.count,
              missing.size());
}

}  // namespace
