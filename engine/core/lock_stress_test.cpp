// Locks, sharing and the header rule with real programs: forked children,
// each starting its own engine, work on the same files as the test.
//
// Every child is forked while the test has no file open, opens the files
// itself, reports through a pipe and its exit code (or a shared report
// page), and ends with _exit. Every wait is bounded: a child that does not
// answer in time is killed and the test fails.
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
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

constexpr auto kChildTimeout = std::chrono::seconds(120);

// ---- Children
// -----------------------------------------------------------------

// Children forked and not yet reaped: their numbers cannot be reused.
std::vector<pid_t>& LiveChildren() {
  static std::vector<pid_t> live;
  return live;
}

void Reaped(pid_t pid) {
  std::vector<pid_t>& live = LiveChildren();
  live.erase(std::remove(live.begin(), live.end(), pid), live.end());
}

struct Child {
  pid_t pid = -1;
  int to_child = -1;    // the test writes here
  int from_child = -1;  // the test reads here
};

// The child's ends of its pipes.
struct Link {
  int in;
  int out;
  void Send(char c) const { (void)!write(out, &c, 1); }
  // Waits for one byte from the test; 0 when the pipe is closed.
  char Receive() const {
    char c = 0;
    return read(in, &c, 1) == 1 ? c : 0;
  }
};

// Forks a child that starts an engine of its own and exits with what body
// returns.
Child Spawn(const std::function<int(const Link&)>& body) {
  int down[2], up[2];
  if (pipe(down) != 0 || pipe(up) != 0) return Child{};
  const pid_t pid = fork();
  if (pid == 0) {
    close(down[1]);
    close(up[0]);
    testing_support::StopEngine();
    InitPack init{};
    int code = Call(init, OP_INIT) == 0 ? 0 : 99;
    if (code == 0) code = body(Link{down[0], up[1]});
    _exit(code);
  }
  close(down[0]);
  close(up[1]);
  if (pid > 0) LiveChildren().push_back(pid);
  Child child;
  child.pid = pid;
  child.to_child = down[1];
  child.from_child = up[0];
  return child;
}

void Tell(const Child& child, char c) { (void)!write(child.to_child, &c, 1); }

// The next byte from the child, or 0 when none came within the time-out.
char Hear(const Child& child) {
  pollfd p{child.from_child, POLLIN, 0};
  const int ms =
      static_cast<int>(std::chrono::milliseconds(kChildTimeout).count());
  if (poll(&p, 1, ms) != 1) return 0;
  char c = 0;
  return read(child.from_child, &c, 1) == 1 ? c : 0;
}

// Waits for the child to end before deadline; kills it when it does not.
// Returns its exit code, 128 + the signal that ended it, or -1 on time-out.
int Finish(Child& child, Clock::time_point deadline) {
  int status = 0;
  bool timed_out = false;
  for (;;) {
    const pid_t done = waitpid(child.pid, &status, WNOHANG);
    if (done == child.pid) break;
    if (done < 0) return -2;
    if (Clock::now() > deadline) {
      kill(child.pid, SIGKILL);
      (void)waitpid(child.pid, &status, 0);
      timed_out = true;
      break;
    }
    usleep(2000);
  }
  Reaped(child.pid);
  close(child.to_child);
  close(child.from_child);
  child.pid = -1;
  if (timed_out) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -3;
}

int Finish(Child& child) { return Finish(child, Clock::now() + kChildTimeout); }

// A short random pause, so that programs that met each other's locks do not
// meet again in step.
void Backoff(uint32_t* seed) {
  *seed = *seed * 1103515245u + 12345u;
  usleep(20 + (*seed >> 16) % 200);
}

// The stat of the pack a chained lock request blamed.
uint16_t BlamedStat(const Program& s, uint16_t result) {
  return result >= 1 && result <= s.chain.size() ? s.chain[result - 1].stat
                                                 : s.chain[0].stat;
}

class LockStressTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The lock hint of these programs stays among them: a program killed
    // here leaves its counts in this directory, not in the common file.
    hint_ = dir() + "/lock-hint";
    dos::seams::UseLockHintFile(hint_.c_str());
    ASSERT_EQ(CreateFiles(), 0);
  }
  void TearDown() override {
    // A test that stopped early leaves no child behind.
    for (pid_t pid : LiveChildren()) {
      kill(pid, SIGKILL);
      (void)waitpid(pid, nullptr, 0);
    }
    LiveChildren().clear();
    EngineTest::TearDown();
    dos::seams::UseLockHintFile(nullptr);
  }

  std::string hint_;
};

// ---- Many writers and readers
// -----------------------------------------------------

constexpr int kWriters = 8;
constexpr int kReaders = 2;

constexpr uint32_t kRecordsPerWriter = 2000;
// On a file server every access is a round trip: fewer records, the same
// meetings of locks.
constexpr uint32_t kRecordsPerRemoteWriter = 100;

// Whether the test folder lies on another machine (opened and closed again,
// so that no file is open when the children are forked).
bool FolderIsRemote() {
  Program probe;
  const bool remote = probe.Open() == 0 && dos::seams::IsRemote(probe.data);
  (void)probe.Close();
  return remote;
}

struct Failure {
  uint16_t func;    // 0: none
  uint16_t result;  // what EngineCall returned
  uint16_t stat;    // the stat of the pack blamed
  uint32_t at;      // the record or walk it happened at
};

struct WriterReport {
  uint32_t inserted;
  uint32_t refusals;  // lock requests refused with 33, then tried again
  Failure failure;
};

struct ReaderReport {
  uint32_t walks;
  uint32_t refusals;
  uint32_t inconsistent;   // walks whose counts or order did not agree
  uint32_t last_keys;      // keys of the last walk
  uint32_t bad_counts[5];  // first inconsistent walk: key counts of both
                           // indexes, keys walked in both, record count
  Failure failure;
};

struct SharedReports {
  WriterReport writers[kWriters];
  ReaderReport readers[kReaders];
  std::atomic<uint32_t> writers_done;
};

// The group of a record: few values, so that the non-unique index numbers
// thousands of duplicates of each.
std::string GroupOf(uint32_t n) { return std::string("G") + char('0' + n % 4); }

// Locks the chain, trying again after a refusal with 33. 0, or the result of
// a request that failed otherwise (failure filled).
uint16_t LockChain(Program& s, uint32_t* refusals, uint32_t* seed,
                   Failure* failure, uint32_t at) {
  for (;;) {
    const uint16_t result = s.Chained(OP_LOCK);
    if (result == 0) return 0;
    const uint16_t stat = BlamedStat(s, result);
    if (stat != ERR_LOCK_VIOLATION) {
      *failure = Failure{OP_LOCK, result, stat, at};
      return result;
    }
    ++*refusals;
    Backoff(seed);
  }
}

int Writer(const Link& link, uint32_t writer, uint32_t records,
           WriterReport* report) {
  Program s;
  if (s.Open() != 0) return 2;
  link.Send('R');
  if (link.Receive() != 'G') return 3;
  uint32_t seed = writer + 1;
  for (uint32_t n = 0; n < records; ++n) {
    if (LockChain(s, &report->refusals, &seed, &report->failure, n) != 0)
      return 4;
    const uint16_t inserted = s.Insert(Record(IdOf(writer, n), GroupOf(n)));
    if (inserted != 0) {
      report->failure =
          Failure{OP_INSERT, inserted, BlamedStat(s, inserted), n};
      return 5;
    }
    const uint16_t unlocked = s.Chained(OP_UNLOCK);
    if (unlocked != 0) {
      report->failure =
          Failure{OP_UNLOCK, unlocked, BlamedStat(s, unlocked), n};
      return 6;
    }
    ++report->inserted;
  }
  return s.Close() == 0 ? 0 : 7;
}

int Reader(const Link& link, ReaderReport* report,
           const std::atomic<uint32_t>& writers_done) {
  Program s;
  if (s.Open() != 0) return 2;
  link.Send('R');
  if (link.Receive() != 'G') return 3;
  uint32_t seed = 77 + static_cast<uint32_t>(getpid());
  // Walks until every writer has finished, then once more.
  for (bool last = false; !last;) {
    last = writers_done.load() == kWriters;
    if (LockChain(s, &report->refusals, &seed, &report->failure,
                  report->walks) != 0)
      return 4;
    const uint32_t counts[] = {KeyCountOf(s.unique), KeyCountOf(s.group)};
    const Walk walks[] = {WalkIndex(s.unique, 8), WalkIndex(s.group, 4)};
    const uint32_t records = RecordCountOf(s.data);
    const uint16_t unlocked = s.Chained(OP_UNLOCK);
    if (unlocked != 0) {
      report->failure =
          Failure{OP_UNLOCK, unlocked, BlamedStat(s, unlocked), report->walks};
      return 6;
    }
    bool consistent = true;
    for (int i = 0; i < 2; ++i) {
      consistent = consistent && walks[i].status == 0 && walks[i].ordered &&
                   walks[i].keys == counts[i] && counts[i] == records;
    }
    if (!consistent && report->inconsistent++ == 0) {
      const uint32_t bad[] = {counts[0], counts[1], walks[0].keys,
                              walks[1].keys, records};
      std::copy(std::begin(bad), std::end(bad), report->bad_counts);
    }
    ++report->walks;
    report->last_keys = walks[0].keys;
    Backoff(&seed);
  }
  return s.Close() == 0 ? 0 : 7;
}

// Walks index with requests 60 and 62 and checks every key against the
// record it names: body bytes of the key equal the record's bytes from
// field_offset. Collects the record numbers and the key bodies.
void WalkAgainstRecords(uint16_t index, size_t field_offset, size_t body,
                        std::vector<uint32_t>* recnos,
                        std::vector<std::string>* bodies) {
  std::array<uint8_t, 64> key{};
  Bytes record(kRecordLength);
  AccessPack p{};
  p.handle = index;
  p.keybuffer = key.data();
  p.recbuffer = record.data();
  uint16_t status = Call(p, OP_GET_FIRST);
  while (status == 0) {
    ASSERT_EQ(std::memcmp(key.data(), record.data() + field_offset, body), 0)
        << "record " << p.recno;
    recnos->push_back(+p.recno);
    bodies->emplace_back(reinterpret_cast<const char*>(key.data()), body);
    status = Call(p, OP_GET_NEXT);
  }
  ASSERT_EQ(status, ERR_END_OF_INDEX);
}

TEST_F(LockStressTest, WritersAndReadersShareOneDataFileAndTwoIndexes) {
  const uint32_t records =
      FolderIsRemote() ? kRecordsPerRemoteWriter : kRecordsPerWriter;
  const uint32_t total = kWriters * records;
  void* page = mmap(nullptr, sizeof(SharedReports), PROT_READ | PROT_WRITE,
                    MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(page, MAP_FAILED);
  auto* shared = new (page) SharedReports{};

  std::vector<Child> writers, readers;
  for (int w = 0; w < kWriters; ++w) {
    writers.push_back(Spawn([&, w](const Link& link) {
      return Writer(link, w, records, &shared->writers[w]);
    }));
  }
  for (int r = 0; r < kReaders; ++r) {
    readers.push_back(Spawn([&, r](const Link& link) {
      return Reader(link, &shared->readers[r], shared->writers_done);
    }));
  }
  // Everyone opens the files before anyone locks them, so that no open
  // meets a lock.
  bool ready = true;
  for (auto* group : {&writers, &readers}) {
    for (Child& c : *group) ready = ready && c.pid > 0 && Hear(c) == 'R';
  }
  for (auto* group : {&writers, &readers}) {
    for (Child& c : *group) Tell(c, ready ? 'G' : 'X');
  }

  const auto deadline = Clock::now() + kChildTimeout;
  std::vector<int> codes;
  for (Child& c : writers) {
    codes.push_back(Finish(c, deadline));
    shared->writers_done.fetch_add(1);
  }
  for (Child& c : readers) codes.push_back(Finish(c, deadline));
  ASSERT_TRUE(ready);

  for (int w = 0; w < kWriters; ++w) {
    SCOPED_TRACE(testing::Message() << "writer " << w);
    const WriterReport& r = shared->writers[w];
    EXPECT_EQ(codes[w], 0);
    EXPECT_EQ(r.inserted, records);
    EXPECT_EQ(r.failure.func, 0) << "result " << r.failure.result << " stat "
                                 << r.failure.stat << " at " << r.failure.at;
  }
  uint32_t refusals = 0;
  for (const WriterReport& r : shared->writers) refusals += r.refusals;
  for (int i = 0; i < kReaders; ++i) {
    SCOPED_TRACE(testing::Message() << "reader " << i);
    const ReaderReport& r = shared->readers[i];
    EXPECT_EQ(codes[kWriters + i], 0);
    EXPECT_EQ(r.failure.func, 0) << "result " << r.failure.result << " stat "
                                 << r.failure.stat << " at " << r.failure.at;
    EXPECT_GE(r.walks, 2u);
    EXPECT_EQ(r.inconsistent, 0u)
        << "keys " << r.bad_counts[0] << "/" << r.bad_counts[1] << ", walked "
        << r.bad_counts[2] << "/" << r.bad_counts[3] << ", records "
        << r.bad_counts[4];
    EXPECT_EQ(r.last_keys, total);
    refusals += r.refusals;
  }
  // The programs did meet each other's locks.
  EXPECT_GT(refusals, 0u);
  RecordProperty("refusals", static_cast<int>(refusals));
  RecordProperty("reader_walks", static_cast<int>(shared->readers[0].walks +
                                                  shared->readers[1].walks));
  munmap(page, sizeof(SharedReports));

  Program s;
  ASSERT_EQ(s.Open(), 0);
  ASSERT_EQ(s.Chained(OP_LOCK), 0);
  EXPECT_EQ(RecordCountOf(s.data), total);
  for (uint16_t handle : {s.unique, s.group}) {
    engine::IndexState* index = nullptr;
    ASSERT_EQ(engine::LookupIndex(handle, &index), 0);
    engine::IndexCheckReport report{};
    EXPECT_EQ(engine::CheckIndex(*index, &report), 0) << report.fault;
    EXPECT_EQ(report.keys, total);
    EXPECT_EQ(KeyCountOf(handle), total);
  }
  // One key per record in each index, and each key is its record's.
  std::vector<uint32_t> every(total);
  for (uint32_t i = 0; i < total; ++i) every[i] = i + 1;
  std::vector<std::string> ids, expected_ids;
  for (uint32_t w = 0; w < kWriters; ++w) {
    for (uint32_t n = 0; n < records; ++n) expected_ids.push_back(IdOf(w, n));
  }
  std::sort(expected_ids.begin(), expected_ids.end());
  const struct {
    uint16_t handle;
    size_t field_offset, body;
  } indexes[] = {{s.unique, 1, 8}, {s.group, 9, 2}};
  for (const auto& ix : indexes) {
    std::vector<uint32_t> recnos;
    std::vector<std::string> bodies;
    WalkAgainstRecords(ix.handle, ix.field_offset, ix.body, &recnos, &bodies);
    std::sort(recnos.begin(), recnos.end());
    EXPECT_EQ(recnos, every);
    if (ix.handle == s.unique) ids = bodies;
  }
  EXPECT_EQ(ids, expected_ids);
  ASSERT_EQ(s.Chained(OP_UNLOCK), 0);
}

// ---- Two programs
// -----------------------------------------------------------------

TEST_F(LockStressTest, ConflictingSharingModesOfTwoPrograms) {
  const struct {
    uint8_t held, asked;
    uint16_t status;
  } cases[] = {
      {OPEN_READ_WRITE | SHARE_DENY_ALL, kShared, ERR_SHARING_VIOLATION},
      {OPEN_READ_WRITE | SHARE_DENY_ALL, OPEN_READ | SHARE_DENY_NONE,
       ERR_SHARING_VIOLATION},
      {OPEN_READ | SHARE_DENY_WRITE, kShared, ERR_SHARING_VIOLATION},
      {OPEN_READ | SHARE_DENY_WRITE, OPEN_READ | SHARE_DENY_NONE, 0},
      {kShared, OPEN_READ_WRITE | SHARE_DENY_WRITE, ERR_SHARING_VIOLATION},
      {kShared, kShared, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.held} << " " << int{c.asked});
    Child child = Spawn([&](const Link& link) {
      Program s;
      if (s.Open(c.held) != 0) return 2;
      link.Send('R');
      if (link.Receive() != 'G') return 3;
      return s.Close() == 0 ? 0 : 4;
    });
    ASSERT_EQ(Hear(child), 'R');
    Program s;
    EXPECT_EQ(s.Open(c.asked), c.status);
    EXPECT_EQ(s.Close(), 0);
    // The access test of request 108 answers the same.
    FilePack test{};
    test.filename = kDataName;
    test.mode = c.asked;
    EXPECT_EQ(Call(test, OP_FILE_ACCESS), c.status);
    Tell(child, 'G');
    EXPECT_EQ(Finish(child), 0);
    // Once the other program has closed, the open succeeds.
    EXPECT_EQ(s.Open(c.asked), 0);
    EXPECT_EQ(s.Close(), 0);
  }
}

TEST_F(LockStressTest, ConflictingRecordLocksOfTwoPrograms) {
  {
    Program s;
    ASSERT_EQ(s.Open(), 0);
    for (int i = 1; i <= 3; ++i) {
      ASSERT_EQ(s.Insert(Record(IdOf(0, i), "AA")), 0);
    }
    ASSERT_EQ(s.Close(), 0);
  }
  Child child = Spawn([](const Link& link) {
    Program s;
    if (s.Open() != 0) return 2;
    if (DataLock(OP_LOCK_DATA, s.data, 2) != 0) return 3;
    link.Send('R');
    if (link.Receive() != 'G') return 4;
    usleep(50000);  // the other program is waiting on the record by now
    if (DataLock(OP_UNLOCK_DATA, s.data, 2) != 0) return 5;
    link.Send('U');
    if (link.Receive() != 'E') return 6;
    return s.Close() == 0 ? 0 : 7;
  });
  ASSERT_EQ(Hear(child), 'R');
  Program s;
  ASSERT_EQ(s.Open(), 0);
  ASSERT_EQ(SetRetries(0, 1), 0);
  Bytes record(kRecordLength);
  const struct {
    const char* what;
    uint16_t func;
    uint32_t recno;
    uint16_t status;
  } steps[] = {
      {"lock the held record", OP_LOCK_DATA, 2, ERR_LOCK_VIOLATION},
      {"read it", OP_GET_RECORD, 2, ERR_LOCK_VIOLATION},
      {"write it", OP_UPDATE_RECORD, 2, ERR_LOCK_VIOLATION},
      {"unlock it", OP_UNLOCK_DATA, 2, ERR_LOCK_VIOLATION},
      {"lock the whole file", OP_LOCK_DATA, 0, ERR_LOCK_VIOLATION},
      {"read its neighbour", OP_GET_RECORD, 1, 0},
      {"lock its neighbour", OP_LOCK_DATA, 3, 0},
      {"unlock the neighbour", OP_UNLOCK_DATA, 3, 0},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    AccessPack p{};
    p.handle = s.data;
    p.recno = step.recno;
    p.recbuffer = record.data();
    EXPECT_EQ(Call(p, step.func), step.status);
  }
  // Enough retries outlast the other program's lock: the lock waits until
  // the record is free.
  ASSERT_EQ(SetRetries(60000, 1), 0);
  Tell(child, 'G');
  EXPECT_EQ(DataLock(OP_LOCK_DATA, s.data, 2), 0);
  EXPECT_EQ(Hear(child), 'U');
  EXPECT_EQ(DataLock(OP_UNLOCK_DATA, s.data, 2), 0);
  Tell(child, 'E');
  EXPECT_EQ(Finish(child), 0);
}

// A program whose lock request meets another's chain waits for it, however
// long the delay between its tries: it goes on as soon as the other's
// unlock request has given the chain back (a minute of delay would outlast
// the test). A file server's unlocks are not seen here: its waits sleep the
// whole delay.
TEST_F(LockStressTest, AWaitingLockGoesOnWhenTheChainIsGivenBack) {
  if (FolderIsRemote()) GTEST_SKIP() << "waits on a file server sleep";
  Child child = Spawn([](const Link& link) {
    Program s;
    if (s.Open() != 0) return 2;
    link.Send('A');
    if (link.Receive() != 'L') return 3;
    if (s.Chained(OP_LOCK) != 0) return 4;
    if (s.Insert(Record(IdOf(1, 1), "WW")) != 0) return 5;
    link.Send('R');
    if (link.Receive() != 'U') return 6;
    usleep(50000);  // the other program is waiting by now
    if (s.Chained(OP_UNLOCK) != 0) return 7;
    return s.Close() == 0 ? 0 : 8;
  });
  ASSERT_EQ(Hear(child), 'A');
  Program s;
  ASSERT_EQ(s.Open(), 0);
  Tell(child, 'L');
  ASSERT_EQ(Hear(child), 'R');
  ASSERT_EQ(SetRetries(1, 60000), 0);
  Tell(child, 'U');
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(s.Chained(OP_LOCK), 0);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(RecordCountOf(s.data), 1u);
  EXPECT_EQ(KeyCountOf(s.unique), 1u);
  ASSERT_EQ(s.Chained(OP_UNLOCK), 0);
  EXPECT_EQ(Finish(child), 0);
  ASSERT_EQ(s.Close(), 0);
}

TEST_F(LockStressTest, LocksOfAKilledProgramEndWithIt) {
  Child child = Spawn([](const Link& link) {
    Program s;
    if (s.Open() != 0) return 2;
    for (int i = 1; i <= 5; ++i) {
      if (s.Chained(OP_LOCK) != 0) return 3;
      if (s.Insert(Record(IdOf(1, i), "KK")) != 0) return 4;
      if (s.Chained(OP_UNLOCK) != 0) return 5;
    }
    link.Send('A');
    if (link.Receive() != 'L') return 6;
    if (s.Chained(OP_LOCK) != 0) return 7;
    link.Send('R');
    for (;;) pause();  // holds the locks until it is killed
  });
  ASSERT_EQ(Hear(child), 'A');
  // Opened before the other program locks: an open reads the headers, and
  // a read inside another's lock fails.
  Program s;
  ASSERT_EQ(s.Open(), 0);
  Tell(child, 'L');
  ASSERT_EQ(Hear(child), 'R');
  ASSERT_EQ(SetRetries(0, 1), 0);
  EXPECT_EQ(s.Chained(OP_LOCK), 1);
  EXPECT_EQ(+s.chain[0].stat, ERR_LOCK_VIOLATION);
  EXPECT_EQ(DataLock(OP_LOCK_DATA, s.data, 1), ERR_LOCK_VIOLATION);

  ASSERT_EQ(kill(child.pid, SIGKILL), 0);
  EXPECT_EQ(Finish(child), 128 + SIGKILL);

  ASSERT_EQ(s.Chained(OP_LOCK), 0);
  EXPECT_EQ(RecordCountOf(s.data), 5u);
  EXPECT_EQ(KeyCountOf(s.group), 5u);
  ASSERT_EQ(s.Insert(Record("AFTER", "KK")), 0);
  ASSERT_EQ(s.Chained(OP_UNLOCK), 0);
  ASSERT_EQ(s.Close(), 0);

  for (const char* name : {kUniqueName, kGroupName}) {
    engine::IndexCheckReport report{};
    EXPECT_EQ(engine::CheckIndexFile(name, &report), 0) << report.fault;
    EXPECT_EQ(report.keys, 6u);
  }
  ASSERT_EQ(s.Open(), 0);
  EXPECT_EQ(RecordCountOf(s.data), 6u);
  const Walk walk = WalkIndex(s.unique, 8, true);
  EXPECT_EQ(walk.keys, 6u);
  EXPECT_EQ(walk.recnos.back(), 6u);  // "AFTER" sorts after the IDs
}

}  // namespace
