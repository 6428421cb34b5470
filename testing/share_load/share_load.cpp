// share_load: the programs of the shared-files tests and benchmarks. Each
// command is one program of a machine that shares a folder with others:
// writers that insert records under the engine's locks, lock holders, the
// judge that checks every committed record through one mount, and the same
// writing load through SQLite for comparison.
//
//   share_load create DIR
//   share_load write DIR TAG BATCH SECONDS LOG     prints "inserted N in T"
//   share_load hold DIR SECONDS
//   share_load open DIR SECONDS                    prints "open" once open
//   share_load die DIR TAG CHANGE LOG
//   share_load judge DIR LOG...                    prints the verdict
//   share_load sqlite DIR TAG BATCH SECONDS        prints "inserted N in T"
//
// Files: DIR/SHARED.DBF (tag byte, ID of 12 characters, GRP of 2), its
// unique index DIR/SHARED.IXU over ID and DIR/SHARED.IXG over GRP. A writer
// makes IDs TAG followed by a six-digit count (TAG: six characters naming
// the client, the writer and its start, so that no ID is ever made twice),
// locks both indexes and the data file (request 80), inserts BATCH records
// (request 65), unlocks (request 81), and only then appends the IDs to LOG:
// a record in LOG is committed. A refused lock (33) is tried again after a
// short random wait; an index grown to its last block ends the run early,
// with the records committed until then and the seconds taken (T); any other
// failure ends the writer with its numbers.
//
// A keeper ("open") only holds the files open, so that the companions it
// made stay. A dying writer ("die") locks, inserts one record and kills
// itself just before the CHANGE-th file change of that insert: it leaves its
// unit live for the next holder of the lock to roll back. An insert that
// ends before that change is unlocked and logged as a writer's is.
//
// The judge locks the files and reads everything through this mount: no
// record twice in an index, every key the bytes of the record it names, the
// keys in order, every ID in the logs found by request 61 naming a record
// that holds it and has both its keys, no ID twice. Records that lack a key
// ("incomplete": inserts cut short by a kill, never committed ones) are
// counted for the caller to weigh against its kills. It prints one line of
// figures and a digest of what it saw (to compare the mounts), and exits 1 on
// any fault.
#include <fcntl.h>
#include <sqlite3.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/engine_call.h"
#include "platform/dos/dos_seams.h"

namespace {

constexpr size_t kIdLength = 12;
constexpr size_t kTagLength = 6;
constexpr uint16_t kRecordLength = 1 + kIdLength + 2;
constexpr uint16_t kShared = OPEN_READ_WRITE | SHARE_DENY_NONE;

template <typename Pack>
uint16_t Call(Pack& pack, uint16_t func) {
  pack.func = func;
  return EngineCall(&pack);
}

std::string PathIn(const std::string& dir, const char* name) {
  return dir + "/" + name;
}

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

void Pause(uint32_t* seed, uint32_t most_us) {
  *seed = *seed * 1103515245u + 12345u;
  usleep((*seed >> 8) % most_us + 1);
}

// The GRP of record n: 676 values, so that each has many duplicates in its
// index but never more than an index keeps of one key.
void GroupOf(uint32_t n, uint8_t* group) {
  group[0] = static_cast<uint8_t>('A' + n % 26);
  group[1] = static_cast<uint8_t>('A' + n / 26 % 26);
}

uint16_t Init() {
  InitPack init{};
  init.maxfiles = 1;
  return Call(init, OP_INIT);
}

FieldDescriptor Field(const char* name, uint8_t length) {
  FieldDescriptor d{};
  std::memcpy(d.name, name, std::strlen(name));
  d.type = 'C';
  d.length = length;
  return d;
}

// The three files as one program has them open, and a chain of two packs.
struct Files {
  std::string dir, data_name, unique_name, group_name;
  uint16_t data = 0xFFFF, unique = 0xFFFF, group = 0xFFFF;
  std::array<AccessPack, 2> chain{};
  std::array<uint8_t, 64> keys[2]{};
  std::array<uint8_t, kRecordLength> record{};

  explicit Files(const std::string& folder)
      : dir(folder),
        data_name(PathIn(folder, "SHARED.DBF")),
        unique_name(PathIn(folder, "SHARED.IXU")),
        group_name(PathIn(folder, "SHARED.IXG")) {}

  uint16_t Open() {
    OpenDataPack d{};
    d.filename = data_name.c_str();
    d.mode = kShared;
    if (const uint16_t s = Call(d, OP_OPEN_DATA)) return s;
    data = d.handle;
    const std::string* names[] = {&unique_name, &group_name};
    uint16_t* handles[] = {&unique, &group};
    for (int i = 0; i < 2; ++i) {
      OpenIndexPack p{};
      p.filename = names[i]->c_str();
      p.mode = kShared;
      p.datahandle = data;
      if (const uint16_t s = Call(p, OP_OPEN_INDEX)) return s;
      *handles[i] = p.handle;
    }
    return 0;
  }

  AccessPack* Chain() {
    const uint16_t handles[] = {unique, group};
    for (int i = 0; i < 2; ++i) {
      chain[i] = AccessPack{};
      chain[i].handle = handles[i];
      chain[i].recbuffer = record.data();
      chain[i].keybuffer = keys[i].data();
      chain[i].nextpack = i == 0 ? &chain[1] : nullptr;
    }
    return &chain[0];
  }

  // The stat of the pack a chained request blamed (its result: the pack's
  // position, or 3 for the data file, whose status the first pack holds).
  uint16_t Blamed(uint16_t result) const {
    return result == 2 ? chain[1].stat : chain[0].stat;
  }
};

int Create(const std::string& dir) {
  if (Init() != 0) return 2;
  Files f(dir);
  const FieldDescriptor fields[] = {Field("ID", kIdLength), Field("GRP", 2)};
  CreateDataPack c{};
  c.filename = f.data_name.c_str();
  c.fieldcount = 2;
  c.fieldlist = fields;
  if (const uint16_t s = Call(c, OP_CREATE_DATA)) {
    std::fprintf(stderr, "create data: %u\n", s);
    return 1;
  }
  OpenDataPack d{};
  d.filename = f.data_name.c_str();
  d.mode = kShared;
  if (Call(d, OP_OPEN_DATA) != 0) return 1;
  const struct {
    const std::string* name;
    const char* expression;
    uint16_t flags;
  } indexes[] = {{&f.unique_name, "ID", KEY_CHARACTER | KEY_UNIQUE},
                 {&f.group_name, "GRP", KEY_CHARACTER}};
  for (const auto& ix : indexes) {
    CreateIndexPack p{};
    p.filename = ix.name->c_str();
    p.keyexpression = ix.expression;
    p.datahandle = d.handle;
    p.keyflags = ix.flags;
    if (const uint16_t s = Call(p, OP_CREATE_INDEX)) {
      std::fprintf(stderr, "create index: %u\n", s);
      return 1;
    }
  }
  HandlePack close{};
  close.handle = d.handle;
  return Call(close, OP_CLOSE_DATA) == 0 ? 0 : 1;
}

// Puts record n of the writer tag in f.record; its ID in id.
void MakeRecord(Files& f, const std::string& tag, uint32_t n,
                char (&id)[kIdLength + 1]) {
  std::snprintf(id, sizeof id, "%s%06u", tag.c_str(), n % 1000000);
  f.record.fill(' ');
  std::memcpy(f.record.data() + 1, id, kIdLength);
  GroupOf(n, &f.record[1 + kIdLength]);
}

// Request 80 until it is granted; 0, or the status that ended the tries.
uint16_t LockAll(Files& f, uint32_t* seed) {
  for (;;) {
    const uint16_t result = Call(*f.Chain(), OP_LOCK);
    if (result == 0) return 0;
    const uint16_t stat = f.Blamed(result);
    if (stat != ERR_LOCK_VIOLATION) return stat;
    Pause(seed, 2000);
  }
}

uint16_t OpenAll(Files& f, uint32_t* seed) {
  for (;;) {
    const uint16_t s = f.Open();
    if (s != ERR_LOCK_VIOLATION && s != 32) return s;
    // Met a lock or another's open mending a journal: close what opened.
    for (uint16_t* h : {&f.unique, &f.group}) {
      HandlePack p{};
      p.handle = *h;
      if (*h != 0xFFFF) (void)Call(p, OP_CLOSE_INDEX);
      *h = 0xFFFF;
    }
    if (f.data != 0xFFFF) {
      HandlePack p{};
      p.handle = f.data;
      (void)Call(p, OP_CLOSE_DATA);
      f.data = 0xFFFF;
    }
    Pause(seed, 5000);
  }
}

// The start of a writer's program: its tag checked, the engine made ready
// and its log of committed IDs opened for appending; -1 when any fails.
int OpenWriterLog(const std::string& tag, const std::string& log_name) {
  if (tag.size() != kTagLength || Init() != 0) return -1;
  return open(log_name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
              0666);
}

int Write(const std::string& dir, const std::string& tag, uint32_t batch,
          double seconds, const std::string& log_name) {
  if (batch == 0) return 2;
  const int log = OpenWriterLog(tag, log_name);
  if (log < 0) return 2;
  uint32_t seed = static_cast<uint32_t>(getpid()) * 2654435761u;
  Files f(dir);
  if (const uint16_t s = OpenAll(f, &seed)) {
    std::fprintf(stderr, "%s: open: %u\n", tag.c_str(), s);
    return 3;
  }
  const double start = Now();
  const double end = start + seconds;
  uint32_t n = 0;
  std::string committed;
  bool full = false;
  while (!full && Now() < end) {
    if (const uint16_t s = LockAll(f, &seed)) {
      std::fprintf(stderr, "%s: lock: %u after %u\n", tag.c_str(), s, n);
      return 4;
    }
    committed.clear();
    for (uint32_t i = 0; i < batch; ++i, ++n) {
      char id[kIdLength + 1];
      MakeRecord(f, tag, n, id);
      const uint16_t result = Call(*f.Chain(), OP_INSERT);
      if (result != 0 && f.Blamed(result) == ERR_INDEX_FULL) {
        full = true;  // the request changed nothing: unlock and log the rest
        break;
      }
      if (result != 0) {
        std::fprintf(stderr, "%s: insert %s: %u (stat %u)\n", tag.c_str(), id,
                     result, f.Blamed(result));
        return 5;
      }
      committed.append(id).push_back('\n');
    }
    const uint16_t unlocked = Call(*f.Chain(), OP_UNLOCK);
    if (unlocked != 0) {
      std::fprintf(stderr, "%s: unlock: %u (stat %u)\n", tag.c_str(), unlocked,
                   f.Blamed(unlocked));
      return 6;
    }
    if (write(log, committed.data(), committed.size()) !=
        static_cast<ssize_t>(committed.size()))
      return 7;
  }
  std::printf("inserted %u in %.3f\n", n, Now() - start);
  return 0;
}

int Hold(const std::string& dir, double seconds) {
  if (Init() != 0) return 2;
  uint32_t seed = static_cast<uint32_t>(getpid()) * 2246822519u;
  Files f(dir);
  if (const uint16_t s = OpenAll(f, &seed)) {
    std::fprintf(stderr, "hold: open: %u\n", s);
    return 3;
  }
  const double end = Now() + seconds;
  while (Now() < end) {
    if (const uint16_t s = LockAll(f, &seed)) {
      std::fprintf(stderr, "hold: lock: %u\n", s);
      return 4;
    }
    Pause(&seed, 20000);  // killed here now and then, holding every lock
    if (Call(*f.Chain(), OP_UNLOCK) != 0) return 6;
    Pause(&seed, 20000);
  }
  return 0;
}

int Keep(const std::string& dir, double seconds) {
  if (Init() != 0) return 2;
  uint32_t seed = static_cast<uint32_t>(getpid()) * 3266489917u;
  Files f(dir);
  if (const uint16_t s = OpenAll(f, &seed)) {
    std::fprintf(stderr, "open: %u\n", s);
    return 3;
  }
  std::printf("open\n");
  std::fflush(stdout);
  const double end = Now() + seconds;
  while (Now() < end) usleep(10000);
  return 0;
}

int Die(const std::string& dir, const std::string& tag, uint32_t change,
        const std::string& log_name) {
  if (change == 0) return 2;
  const int log = OpenWriterLog(tag, log_name);
  if (log < 0) return 2;
  uint32_t seed = static_cast<uint32_t>(getpid()) * 2654435761u;
  Files f(dir);
  if (const uint16_t s = OpenAll(f, &seed)) {
    std::fprintf(stderr, "%s: open: %u\n", tag.c_str(), s);
    return 3;
  }
  if (const uint16_t s = LockAll(f, &seed)) {
    std::fprintf(stderr, "%s: lock: %u\n", tag.c_str(), s);
    return 4;
  }
  char id[kIdLength + 1];
  MakeRecord(f, tag, 0, id);
  dos::seams::KillBeforeChange(change);
  const uint16_t inserted = Call(*f.Chain(), OP_INSERT);
  dos::seams::KillBeforeChange(0);
  if (inserted != 0) {
    std::fprintf(stderr, "%s: insert: %u (stat %u)\n", tag.c_str(), inserted,
                 f.Blamed(inserted));
    return 5;
  }
  if (Call(*f.Chain(), OP_UNLOCK) != 0) return 6;
  const std::string line = std::string(id) + "\n";
  return write(log, line.data(), line.size()) ==
                 static_cast<ssize_t>(line.size())
             ? 0
             : 7;
}

int Judge(const std::string& dir, const std::vector<std::string>& logs) {
  if (Init() != 0) return 2;
  uint32_t seed = 99;
  Files f(dir);
  if (const uint16_t s = OpenAll(f, &seed)) {
    std::printf("judge: open: %u\n", s);
    return 1;
  }
  if (const uint16_t s = LockAll(f, &seed)) {
    std::printf("judge: lock: %u\n", s);
    return 1;
  }
  StatPack stat{};
  stat.data.handle = f.data;
  if (Call(stat.data, OP_STAT_DATA) != 0) return 1;
  const uint32_t records = stat.data.reccount;
  uint32_t faults = 0;
  auto fault = [&](const std::string& what) {
    if (faults++ < 10) std::printf("fault: %s\n", what.c_str());
  };

  // Each index walked with its records: every record once, every key its
  // record's bytes, in order.
  uint64_t digest = 1469598103934665603ull;
  std::set<std::string> ids;
  uint32_t doubled = 0, wrong = 0;
  const struct {
    uint16_t handle;
    size_t offset, length;
    bool unique;
  } walks[] = {{f.unique, 1, kIdLength, true},
               {f.group, 1 + kIdLength, 2, false}};
  std::vector<uint8_t> keyed(records + 1, 0);  // keys of each record
  for (const auto& w : walks) {
    std::vector<uint8_t> seen(records + 1, 0);
    std::array<uint8_t, 64> key{};
    std::array<uint8_t, kRecordLength> record{};
    std::string previous;
    AccessPack p{};
    p.handle = w.handle;
    p.keybuffer = key.data();
    p.recbuffer = record.data();
    uint16_t s = Call(p, OP_GET_FIRST);
    uint32_t keys = 0;
    while (s == 0) {
      ++keys;
      const std::string body(reinterpret_cast<char*>(key.data()), w.length);
      const std::string held(reinterpret_cast<char*>(record.data()) + w.offset,
                             w.length);
      if (body != held) {
        ++wrong;
        fault("key " + body + " names record " + std::to_string(p.recno) +
              " holding " + held);
      }
      if (p.recno == 0 || p.recno > records) {
        fault("key " + body + " names record " + std::to_string(p.recno) +
              " of " + std::to_string(records));
      } else if (seen[p.recno]++ != 0) {
        ++doubled;
        fault("record " + std::to_string(p.recno) + " keyed twice");
      }
      if (!previous.empty() && (w.unique ? body <= previous : body < previous))
        fault("keys out of order at " + body);
      previous = body;
      if (w.unique) {
        if (!ids.insert(body).second) ++doubled;
        for (char c : body)
          digest = (digest ^ static_cast<uint8_t>(c)) * 1099511628211ull;
        digest = (digest ^ p.recno) * 1099511628211ull;
      }
      s = Call(p, OP_GET_NEXT);
    }
    if (s != ERR_END_OF_INDEX && s != ERR_INDEX_EMPTY)
      fault("walk ended with " + std::to_string(s));
    if (keys > records)
      fault(std::to_string(keys) + " keys over " + std::to_string(records) +
            " records");
    for (uint32_t r = 1; r <= records; ++r) keyed[r] += seen[r];
  }
  // A record whose insert was cut short by a kill may lack keys.
  uint32_t incomplete = 0;
  for (uint32_t r = 1; r <= records; ++r) incomplete += keyed[r] != 2;

  // Every committed ID found by its key, naming a record that holds it.
  uint32_t logged = 0, lost = 0;
  std::unordered_set<std::string> committed;
  for (const std::string& name : logs) {
    std::ifstream in(name);
    std::string id;
    while (std::getline(in, id)) {
      if (id.size() != kIdLength) continue;  // a line cut by a kill
      if (!committed.insert(id).second) fault("logged twice: " + id);
      ++logged;
      std::array<uint8_t, 64> key{};
      std::array<uint8_t, kRecordLength> record{};
      std::memcpy(key.data(), id.data(), kIdLength);
      AccessPack p{};
      p.handle = f.unique;
      p.keybuffer = key.data();
      p.recbuffer = record.data();
      const uint16_t s = Call(p, OP_GET_EQUAL);
      if (s != 0) {
        ++lost;
        fault("committed " + id + " not found: " + std::to_string(s));
      } else if (std::memcmp(record.data() + 1, id.data(), kIdLength) != 0) {
        ++wrong;
        fault("committed " + id + " names record " + std::to_string(p.recno));
      } else if (p.recno > records || keyed[p.recno] != 2) {
        ++lost;
        fault("committed " + id + " lacks a key");
      }
    }
  }
  (void)Call(*f.Chain(), OP_UNLOCK);
  std::printf(
      "records %u keys %zu committed %u lost %u doubled %u wrong %u "
      "incomplete %u faults %u digest %016llx\n",
      records, ids.size(), logged, lost, doubled, wrong, incomplete, faults,
      static_cast<unsigned long long>(digest));
  return faults == 0 ? 0 : 1;
}

// The same load through SQLite on the same folder: one table with a unique
// and a non-unique index, BATCH inserts a transaction.
int Sqlite(const std::string& dir, const std::string& tag, uint32_t batch,
           double seconds) {
  sqlite3* db = nullptr;
  if (sqlite3_open(PathIn(dir, "shared.sqlite").c_str(), &db) != SQLITE_OK)
    return 2;
  sqlite3_busy_timeout(db, 60000);
  (void)sqlite3_exec(db,
                     "CREATE TABLE IF NOT EXISTS t(id TEXT UNIQUE, grp TEXT);"
                     "CREATE INDEX IF NOT EXISTS t_grp ON t(grp);",
                     nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &insert,
                         nullptr) != SQLITE_OK)
    return 2;
  const double start = Now();
  const double end = start + seconds;
  uint32_t n = 0;
  uint32_t committed = 0;
  // A failure ends the writer with what it committed counted.
  auto fail = [&](int code) {
    std::fprintf(stderr, "%s: sqlite: %s after %u\n", tag.c_str(),
                 sqlite3_errmsg(db), committed);
    std::printf("inserted %u in %.3f\n", committed, Now() - start);
    return code;
  };
  while (Now() < end) {
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) !=
        SQLITE_OK)
      continue;
    for (uint32_t i = 0; i < batch; ++i, ++n) {
      char id[kIdLength + 1];
      std::snprintf(id, sizeof id, "%s%06u", tag.c_str(), n % 1000000);
      char grp[3] = {};
      GroupOf(n, reinterpret_cast<uint8_t*>(grp));
      sqlite3_bind_text(insert, 1, id, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, grp, -1, SQLITE_TRANSIENT);
      if (sqlite3_step(insert) != SQLITE_DONE) return fail(5);
      sqlite3_reset(insert);
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
      return fail(6);
    committed = n;
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
  std::printf("inserted %u in %.3f\n", n, Now() - start);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> a(argv + 1, argv + argc);
  if (a.size() == 2 && a[0] == "create") return Create(a[1]);
  if (a.size() == 6 && a[0] == "write")
    return Write(a[1], a[2], static_cast<uint32_t>(std::atoi(a[3].c_str())),
                 std::atof(a[4].c_str()), a[5]);
  if (a.size() == 3 && a[0] == "hold")
    return Hold(a[1], std::atof(a[2].c_str()));
  if (a.size() == 3 && a[0] == "open")
    return Keep(a[1], std::atof(a[2].c_str()));
  if (a.size() == 5 && a[0] == "die")
    return Die(a[1], a[2], static_cast<uint32_t>(std::atoi(a[3].c_str())),
               a[4]);
  if (a.size() >= 2 && a[0] == "judge")
    return Judge(a[1], std::vector<std::string>(a.begin() + 2, a.end()));
  if (a.size() == 5 && a[0] == "sqlite")
    return Sqlite(a[1], a[2], static_cast<uint32_t>(std::atoi(a[3].c_str())),
                  std::atof(a[4].c_str()));
  std::fprintf(stderr,
               "usage: share_load create DIR | write DIR TAG BATCH SECONDS LOG"
               " | hold DIR SECONDS | open DIR SECONDS | die DIR TAG CHANGE LOG"
               " | judge DIR LOG... | sqlite DIR TAG BATCH SECONDS\n");
  return 2;
}
