// Room reserved ahead of appends: what the user and other programs see is
// the file the plain writes give. Each behaviour runs the same requests on
// two files, one with reservations and one where every reservation is
// refused (the plain write of every record), and compares the bytes.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos_seams.h"
#include "testing/data_fixture.h"

namespace {

using namespace data_test;
using dos::seams::CallCount;
using Kind = dos::seams::Call;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

uint64_t LengthOf(const std::string& name) {
  struct stat st {};
  return stat(name.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// The bytes offset .. offset + n - 1 of a file, read through an open of its
// own.
Bytes BytesAt(const std::string& name, uint64_t offset, size_t n) {
  std::ifstream in(name, std::ios::binary);
  Bytes out(n, 0);
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(n));
  out.resize(static_cast<size_t>(in.gcount()));
  return out;
}

// Request 32 of record; with plain, the reservation it would make is
// refused, so the record takes the plain write.
uint16_t AddOne(uint16_t handle, const Bytes& record, bool plain) {
  if (plain) dos::seams::FailNth(Kind::kReserve, 1, ERR_DISK_FULL);
  const uint16_t status = Add(handle, record);
  if (plain) dos::seams::FailNth(Kind::kReserve, 0, 0);
  return status;
}

uint16_t Lock(uint16_t func, uint16_t handle) {
  uint32_t recno = 0;
  return Access(func, handle, &recno, nullptr);
}

enum class Step { kAdd, kFlush, kClose, kZap, kPack, kDeleteOdd, kExit, kLock };

struct Scenario {
  const char* name;
  uint32_t junk;  // bytes behind the marker of the file at the start
  std::vector<std::pair<Step, uint32_t>> steps;  // kAdd: how many records
};

// Runs a scenario on name and returns the file's bytes after each request
// that writes the header.
std::vector<Bytes> RunScenario(const Scenario& c, const std::string& name,
                               bool plain) {
  Bytes start = FileImage(CodeFields(), {CodeRecord(1), CodeRecord(2)});
  start.insert(start.end(), c.junk, 'J');
  WriteFileBytes(name, start);
  uint16_t h = 0;
  EXPECT_EQ(OpenData(name, &h), 0);
  std::vector<Bytes> seen;
  int32_t next = 3;
  for (const auto& [step, n] : c.steps) {
    switch (step) {
      case Step::kAdd:
        for (uint32_t i = 0; i < n; ++i) {
          EXPECT_EQ(AddOne(h, CodeRecord(next++), plain), 0);
        }
        continue;  // not a header write
      case Step::kDeleteOdd:
        for (uint32_t r = 1; r <= Stat(h).reccount; r += 2) {
          EXPECT_EQ(Tag(OP_DELETE_RECORD, h, r), 0);
        }
        continue;
      case Step::kLock:
        EXPECT_EQ(Lock(OP_LOCK_DATA, h), 0);
        for (uint32_t i = 0; i < n; ++i) {
          EXPECT_EQ(AddOne(h, CodeRecord(next++), plain), 0);
        }
        EXPECT_EQ(Lock(OP_UNLOCK_DATA, h), 0);
        break;
      case Step::kFlush:
        EXPECT_EQ(OnHandle(OP_FLUSH_DATA_HEADER, h), 0);
        break;
      case Step::kZap:
        EXPECT_EQ(OnHandle(OP_ZAP_DATA, h), 0);
        break;
      case Step::kPack: {
        AccessPack p{};
        p.handle = h;
        EXPECT_EQ(Call(p, OP_PACK_RECORDS), 0);
        break;
      }
      case Step::kClose:
        EXPECT_EQ(OnHandle(OP_CLOSE_DATA, h), 0);
        seen.push_back(ReadFileBytes(name));
        EXPECT_EQ(OpenData(name, &h), 0);
        continue;
      case Step::kExit:
        testing_support::RestartEngine();  // request 1 closes every file
        seen.push_back(ReadFileBytes(name));
        EXPECT_EQ(OpenData(name, &h), 0);
        continue;
    }
    seen.push_back(ReadFileBytes(name));
  }
  EXPECT_EQ(OnHandle(OP_CLOSE_DATA, h), 0);
  seen.push_back(ReadFileBytes(name));
  return seen;
}

class ReservedRoomTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    dos::seams::SetDate({2026, 3, 4});
  }
};

TEST_F(ReservedRoomTest, HeaderWritesLeaveTheLengthOfPlainWrites) {
  const Scenario cases[] = {
      {"flush", 0, {{Step::kAdd, 3}, {Step::kFlush, 0}}},
      {"close past two reservations",
       0,
       {{Step::kAdd, 9000}, {Step::kClose, 0}, {Step::kAdd, 1}}},
      {"zap keeps the length", 0, {{Step::kAdd, 10}, {Step::kZap, 0}}},
      {"bytes behind the marker",
       300,
       {{Step::kAdd, 5},
        {Step::kFlush, 0},
        {Step::kAdd, 40},
        {Step::kZap, 0},
        {Step::kAdd, 2},
        {Step::kClose, 0}}},
      {"pack",
       0,
       {{Step::kAdd, 100},
        {Step::kDeleteOdd, 0},
        {Step::kPack, 0},
        {Step::kAdd, 3},
        {Step::kPack, 0}}},
      {"shut-down", 0, {{Step::kAdd, 50}, {Step::kExit, 0}}},
      {"unlock", 0, {{Step::kLock, 10}, {Step::kLock, 5000}}},
  };
  for (const Scenario& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Bytes> reserved = RunScenario(c, "R.DBF", false);
    const std::vector<Bytes> plain = RunScenario(c, "P.DBF", true);
    ASSERT_EQ(reserved.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
      EXPECT_EQ(reserved[i].size(), plain[i].size()) << "header write " << i;
      EXPECT_TRUE(reserved[i] == plain[i]) << "header write " << i;
    }
  }
}

TEST_F(ReservedRoomTest, AnAppendReservesRoomAndTheFlushCutsIt) {
  ASSERT_EQ(CreateData("A.DBF", CodeFields()), 0);
  uint16_t h = 0;
  ASSERT_EQ(OpenData("A.DBF", &h), 0);
  const uint32_t before = CallCount(Kind::kReserve);
  // The first append of a run is a plain write: a lock, append, unlock
  // cycle pays no reservation.
  ASSERT_EQ(Add(h, CodeRecord(1)), 0);
  EXPECT_EQ(CallCount(Kind::kReserve), before);
  EXPECT_EQ(LengthOf("A.DBF"), 97u + 16);
  ASSERT_EQ(Add(h, CodeRecord(2)), 0);
  EXPECT_EQ(CallCount(Kind::kReserve), before + 1);
  // The room: a run that has only begun takes a page.
  EXPECT_GE(LengthOf("A.DBF"), 97u + 2 * 16 + 4096);
  ASSERT_EQ(Add(h, CodeRecord(3)), 0);
  EXPECT_EQ(CallCount(Kind::kReserve), before + 1);  // inside the room
  ASSERT_EQ(OnHandle(OP_FLUSH_DATA_HEADER, h), 0);
  EXPECT_EQ(LengthOf("A.DBF"), 97u + 3 * 16 + 1);
  // After the header write a new run starts plainly again.
  const uint32_t after_flush = CallCount(Kind::kReserve);
  ASSERT_EQ(Add(h, CodeRecord(4)), 0);
  EXPECT_EQ(CallCount(Kind::kReserve), after_flush);
  ASSERT_EQ(OnHandle(OP_FLUSH_DATA_HEADER, h), 0);
  Bytes image = FileImage(CodeFields(), {CodeRecord(1), CodeRecord(2),
                                         CodeRecord(3), CodeRecord(4)});
  const Bytes file = ReadFileBytes("A.DBF");
  ASSERT_EQ(file.size(), image.size());
  std::copy(file.begin() + 1, file.begin() + 4, image.begin() + 1);  // date
  EXPECT_TRUE(file == image);
}

// A program that ends normally without closing its data file (no request 1
// either) leaves the file as plain writes would: the room reserved behind
// the last record is cut at exit. The same program with every reservation
// refused is the measure.
TEST_F(ReservedRoomTest, ANormalExitWithTheFileOpenLeavesNoRoom) {
  for (const bool plain : {true, false}) {
    SCOPED_TRACE(plain ? "plain" : "reserving");
    const std::string name = plain ? "PLAIN.DBF" : "ROOM.DBF";
    ASSERT_EQ(CreateData(name.c_str(), CodeFields()), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      uint16_t h = 0;
      int code = OpenData(name, &h) == 0 ? 0 : 1;
      for (int32_t n = 1; n <= 300 && code == 0; ++n) {
        if (AddOne(h, CodeRecord(n), plain) != 0) code = 2;
      }
      if (!plain && LengthOf(name) <= 97u + 300 * 16 + 1) code = 3;  // room
      std::exit(code);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_EQ(LengthOf("ROOM.DBF"), LengthOf("PLAIN.DBF"));
  EXPECT_TRUE(ReadFileBytes("ROOM.DBF") == ReadFileBytes("PLAIN.DBF"));
}

TEST_F(ReservedRoomTest, ARecordIsInTheFileWhenTheAddReturns) {
  ASSERT_EQ(CreateData("V.DBF", CodeFields()), 0);
  uint16_t writer = 0, reader = 0;
  ASSERT_EQ(OpenData("V.DBF", &writer), 0);
  ASSERT_EQ(OpenData("V.DBF", &reader), 0);
  for (int32_t n = 1; n <= 2000; ++n) {
    ASSERT_EQ(Add(writer, CodeRecord(n)), 0);
    ASSERT_TRUE(BytesAt("V.DBF", 97 + uint64_t(n - 1) * 16, 16) ==
                CodeRecord(n))
        << n;
  }
  ASSERT_GT(LengthOf("V.DBF"), 97u + 2000 * 16 + 1);  // room in place
  // The header reaches disk; the records after it go into new room.
  ASSERT_EQ(OnHandle(OP_FLUSH_DATA_HEADER, writer), 0);
  ASSERT_EQ(Add(writer, CodeRecord(2001)), 0);
  ASSERT_EQ(Add(writer, CodeRecord(2002)), 0);
  ASSERT_GT(LengthOf("V.DBF"), 97u + 2002 * 16 + 1);
  ASSERT_EQ(OnHandle(OP_READ_DATA_HEADER, reader), 0);
  EXPECT_EQ(Stat(reader).reccount, 2000u);
  Bytes got(16);
  EXPECT_EQ(Get(reader, 2000, &got), 0);
  EXPECT_TRUE(got == CodeRecord(2000));
  // A forked child reads through its own engine's handle and request 31.
  const pid_t pid = fork();
  if (pid == 0) {
    int code = 0;
    for (uint32_t r : {1u, 1000u, 2000u}) {
      Bytes record(16);
      if (OnHandle(OP_READ_DATA_HEADER, reader) != 0 ||
          Get(reader, r, &record) != 0 ||
          record != CodeRecord(static_cast<int32_t>(r))) {
        code = 1;
      }
    }
    if (BytesAt("V.DBF", 97 + 2000 * 16, 16) != CodeRecord(2001)) code = 2;
    _exit(code);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(ReservedRoomTest, AFullDiskAtReservationFallsBackToThePlainWrite) {
  struct Case {
    const char* name;
    uint32_t keep;  // bytes the plain write stores; 16 for all of them
    uint16_t status;
  };
  const Case cases[] = {{"the write stores all", 16, 0},
                        {"the write is short", 5, ERR_SHORT_WRITE},
                        {"the write stores nothing", 0, ERR_SHORT_WRITE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("F") + std::to_string(c.keep) + ".DBF";
    ASSERT_EQ(CreateData(name, CodeFields()), 0);
    uint16_t h = 0;
    ASSERT_EQ(OpenData(name, &h), 0);
    const uint32_t writes = CallCount(Kind::kWrite);
    dos::seams::FailNth(Kind::kReserve, 1, ERR_DISK_FULL);
    if (c.keep < 16) dos::seams::ShortWriteNth(1, c.keep);
    uint32_t recno = 0;
    EXPECT_EQ(Add(h, CodeRecord(1), &recno), c.status);
    EXPECT_EQ(recno, 1u);
    EXPECT_EQ(CallCount(Kind::kWrite), writes + 1);
    EXPECT_EQ(Stat(h).reccount, c.status == 0 ? 1u : 0u);
    const uint64_t stored = 97u + c.keep;
    EXPECT_EQ(LengthOf(name), c.keep == 0 ? 98u : stored);
    ASSERT_EQ(OnHandle(OP_CLOSE_DATA, h), 0);
    EXPECT_EQ(LengthOf(name),
              c.status == 0 ? 97u + 16 + 1 : std::max<uint64_t>(stored, 98));
  }
}

// Records long enough that a few of them fill the least room, so that an
// append sequence reserves several times.
std::vector<FieldDescriptor> WideFields() {
  std::vector<FieldDescriptor> fields;
  for (int i = 0; i < 80; ++i) {
    fields.push_back(Field(("F" + std::to_string(i)).c_str(), 'C', 250));
  }
  return fields;
}

Bytes WideRecord(int n) {
  return Record(dbf::kLiveTag, std::string(3, char('a' + n % 26)), 20001);
}

struct SequenceResult {
  std::vector<uint16_t> statuses;
  Bytes file;
};

// Twelve appends with a failure of kind at call nth (0: none), then flush
// and close without failures.
SequenceResult AppendSequence(const std::string& name, bool plain, Kind kind,
                              uint32_t nth) {
  SequenceResult out;
  EXPECT_EQ(CreateData(name, WideFields()), 0);
  uint16_t h = 0;
  EXPECT_EQ(OpenData(name, &h), 0);
  if (nth != 0) dos::seams::FailNth(kind, nth, ERR_WRITE_FAULT);
  for (int n = 0; n < 12; ++n) {
    if (plain) {
      // The plain writer's every reservation is refused; the failure under
      // test stays armed for kinds other than kReserve.
      const bool own = kind == Kind::kReserve || nth == 0;
      dos::seams::FailNth(Kind::kReserve, 1, ERR_DISK_FULL);
      out.statuses.push_back(Add(h, WideRecord(n)));
      if (own) dos::seams::FailNth(Kind::kReserve, 0, 0);
    } else {
      out.statuses.push_back(Add(h, WideRecord(n)));
    }
  }
  out.statuses.push_back(static_cast<uint16_t>(Stat(h).reccount));
  for (Kind k : {Kind::kWrite, Kind::kSeek, Kind::kReserve}) {
    dos::seams::FailNth(k, 0, 0);
  }
  EXPECT_EQ(OnHandle(OP_CLOSE_DATA, h), 0);
  out.file = ReadFileBytes(name);
  return out;
}

TEST_F(ReservedRoomTest, AFailureAtAnyCallOfAnAppendSequenceIsThePlainOne) {
  int file = 0;
  for (Kind kind : {Kind::kWrite, Kind::kSeek, Kind::kReserve}) {
    const uint32_t before = CallCount(kind);
    (void)AppendSequence("COUNT" + std::to_string(file++) + ".DBF", false, kind,
                         0);
    const uint32_t calls = CallCount(kind) - before;
    if (kind == Kind::kReserve) {
      EXPECT_GE(calls, 3u);
    }
    for (uint32_t nth = 1; nth <= calls + 1; ++nth) {
      SCOPED_TRACE(testing::Message()
                   << "kind " << static_cast<int>(kind) << " call " << nth);
      const SequenceResult reserved =
          AppendSequence("R" + std::to_string(file) + ".DBF", false, kind, nth);
      // A refused reservation is what the plain writer meets every time.
      const SequenceResult plain =
          AppendSequence("P" + std::to_string(file) + ".DBF", true, kind,
                         kind == Kind::kReserve ? 0 : nth);
      ++file;
      EXPECT_EQ(reserved.statuses, plain.statuses);
      EXPECT_EQ(reserved.file.size(), plain.file.size());
      EXPECT_TRUE(reserved.file == plain.file);
    }
  }
}

// Two programs take turns: lock the whole file, check the other's last
// record, append one of their own, unlock.
TEST_F(ReservedRoomTest, TwoProgramsAppendingInTurnKeepEveryRecordOnce) {
  constexpr int kTurns = 300;
  ASSERT_EQ(CreateData("T.DBF", CodeFields()), 0);
  int ping[2], pong[2];
  ASSERT_EQ(pipe(ping), 0);
  ASSERT_EQ(pipe(pong), 0);
  // Writer w appends numbers w, w + 2, ...; it goes when it reads a byte.
  auto turns = [](int w, int in, int out) {
    uint16_t h = 0;
    if (OpenData("T.DBF", &h, OPEN_READ_WRITE | SHARE_DENY_NONE) != 0) return 2;
    for (int t = 0; t < kTurns; ++t) {
      char c = 0;
      if (read(in, &c, 1) != 1) return 3;
      if (Lock(OP_LOCK_DATA, h) != 0) return 4;
      const uint32_t count = Stat(h).reccount;
      if (count != static_cast<uint32_t>(2 * t + w)) return 5;
      if (count > 0) {
        Bytes last(16);
        if (Get(h, count, &last) != 0 ||
            last != CodeRecord(static_cast<int32_t>(count)))
          return 6;
      }
      if (Add(h, CodeRecord(static_cast<int32_t>(count + 1))) != 0) return 7;
      if (Lock(OP_UNLOCK_DATA, h) != 0) return 8;
      if (write(out, &c, 1) != 1) return 9;
    }
    return OnHandle(OP_CLOSE_DATA, h) == 0 ? 0 : 10;
  };
  const pid_t pid = fork();
  if (pid == 0) {
    testing_support::StopEngine();
    InitPack init{};
    _exit(Call(init, OP_INIT) == 0 ? turns(1, ping[0], pong[1]) : 99);
  }
  ASSERT_GT(pid, 0);
  // The parent goes first: its own go-ahead, then each of the child's.
  int self[2];
  ASSERT_EQ(pipe(self), 0);
  char go = 'g';
  ASSERT_EQ(write(self[1], &go, 1), 1);
  // Relay: the parent's turns read from self, then from pong after each.
  uint16_t h = 0;
  ASSERT_EQ(OpenData("T.DBF", &h, OPEN_READ_WRITE | SHARE_DENY_NONE), 0);
  int code = 0;
  for (int t = 0; t < kTurns && code == 0; ++t) {
    char c = 0;
    if (read(t == 0 ? self[0] : pong[0], &c, 1) != 1) code = 3;
    if (code == 0 && Lock(OP_LOCK_DATA, h) != 0) code = 4;
    if (code == 0 && Stat(h).reccount != static_cast<uint32_t>(2 * t)) code = 5;
    if (code == 0 && Add(h, CodeRecord(2 * t + 1)) != 0) code = 7;
    if (code == 0 && Lock(OP_UNLOCK_DATA, h) != 0) code = 8;
    if (code == 0 && write(ping[1], &c, 1) != 1) code = 9;
  }
  EXPECT_EQ(code, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_EQ(OnHandle(OP_READ_DATA_HEADER, h), 0);
  ASSERT_EQ(Stat(h).reccount, 2u * kTurns);
  std::set<int32_t> numbers;
  for (uint32_t r = 1; r <= 2 * kTurns; ++r) {
    Bytes record(16);
    ASSERT_EQ(Get(h, r, &record), 0);
    int32_t n = 0;
    std::memcpy(&n, record.data() + 1, 4);
    EXPECT_TRUE(record == CodeRecord(n));
    EXPECT_TRUE(numbers.insert(n).second) << n << " twice";
  }
  EXPECT_EQ(numbers.size(), 2u * kTurns);
  ASSERT_EQ(OnHandle(OP_CLOSE_DATA, h), 0);
  EXPECT_EQ(LengthOf("T.DBF"), 97u + 2 * kTurns * 16 + 1);
  for (int fd : {ping[0], ping[1], pong[0], pong[1], self[0], self[1]}) {
    close(fd);
  }
}

}  // namespace
