// Tests of requests 60 to 66: moving in an index and reading the record,
// inserting a record with its keys in a chain of indexes, rewriting it with
// its changed keys, and the undo of both when a pack fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/engine_call.h"
#include "platform/dos/dos_seams.h"
#include "testing/index_fixture.h"

namespace {

using index_test::Entry;
using index_test::IndexFilesTest;
using index_test::kCodeOffset;
using index_test::kNameOffset;
using index_test::kRecordLength;
using index_test::kSignedLong;
using index_test::LongKey;
using index_test::MakeRecord;
using index_test::Record;
using testing_support::Call;
using testing_support::RestartEngine;
using testing_support::StopEngine;

// Letters that spell v, width long.
std::string Code(uint32_t v, size_t width) {
  // The digits are base 26, filled in from the right, with 'A' as zero and as padding. Code(30, 4)
  // puts 30 % 26 = 4 as 'E' last and the remaining 1 as 'B' before it, giving "AABE". A value too
  // large for the width loses its leading digits.
  std::string s(width, 'A');
  for (size_t i = width; i-- > 0 && v != 0; v /= 26)
    s[i] = static_cast<char>('A' + v % 26);
  return s;
}

// A record whose NAME repeats the four letters of v: the four bytes from any
// fixed offset of NAME differ between records of different v, so an index
// over SUBSTR(NAME,i,4) is unique for every i.
Record RecordFor(uint32_t v) {
  // The name grows by four letters at a time and stops at 64. The widest chain, 32 indexes, reads
  // letters 31 to 34 counted from 0, which still lie inside it.
  std::string name;
  while (name.size() < 62) name += Code(v, 4);
  return MakeRecord(static_cast<int32_t>(v), name, Code(v, 3));
}

// SUBSTR counts from 1 while the indexes are numbered from 0, so window 0 is SUBSTR(NAME,1,4).
std::string WindowExpression(uint32_t i) {
  return "SUBSTR(NAME," + std::to_string(i + 1) + ",4)";
}

// A chain of packs over the given handles, all pointing at one record and
// each with its own key buffer.
struct Chain {
  // The packs hold raw pointers to the record, to the key buffers and to one another. All three
  // containers therefore get their full size in the initializer list and must not be resized
  // afterwards.
  explicit Chain(const std::vector<uint16_t>& handles, Record record)
      : record(std::move(record)),
        packs(handles.size()),
        keys(handles.size(), std::vector<uint8_t>(64, 0)) {
    for (size_t i = 0; i < packs.size(); ++i) {
      packs[i].handle = handles[i];
      // The parameter has the same name as the member and has already been moved from, so the
      // member must be named through this.
      packs[i].recbuffer = this->record.data();
      packs[i].keybuffer = keys[i].data();
      // A value that is no status used here. A pack that still holds it afterwards was never
      // reached by the request.
      packs[i].stat = 0xEEEE;
      packs[i].nextpack = i + 1 < packs.size() ? &packs[i + 1] : nullptr;
    }
  }
  // The packs of a copy would still point into the original's record and key buffers. Declaring
  // the copy constructor deleted also leaves the type without a move.
  Chain(const Chain&) = delete;
  std::vector<uint16_t> Stats() const {
    std::vector<uint16_t> s;
    for (const AccessPack& p : packs) s.push_back(p.stat);
    return s;
  }
  Record record;
  std::vector<AccessPack> packs;
  std::vector<std::vector<uint8_t>> keys;
};

class CombinedTest : public IndexFilesTest {
 protected:
  void SetUp() override {
    IndexFilesTest::SetUp();
    data_ = OpenNewData();
  }

  // An engine started anew over an empty directory and a new data file.
  void FreshStart() {
    // The engine is stopped before the directory is emptied, so that it holds no file open while
    // the files are removed. The old data file handle means nothing to the restarted engine, which
    // is why data_ is set again.
    StopEngine();
    for (const auto& f : std::filesystem::directory_iterator("."))
      std::filesystem::remove(f.path());
    RestartEngine();
    data_ = OpenNewData();
  }

  // Indexes 0 .. count-1 over SUBSTR(NAME,i+1,4), unique.
  std::vector<uint16_t> WindowIndexes(uint32_t count) {
    std::vector<uint16_t> handles;
    // Each window starts one letter later, so neighbouring indexes get different keys from one
    // record: for value 1 the name repeats "AAAB", and the first keys are "AAAB", "AABA" and
    // "ABAA". From the fifth index on the keys recur, each in its own file.
    for (uint32_t i = 0; i < count; ++i) {
      const std::string name = "W" + std::to_string(i) + ".IX";
      handles.push_back(OpenNewIndex(data_, name.c_str(),
                                     WindowExpression(i).c_str(),
                                     KEY_UNIQUE | KEY_CHARACTER));
    }
    return handles;
  }

  // Appends the records of v in values and stores their keys in every index.
  void Fill(const std::vector<uint16_t>& indexes,
            const std::vector<uint32_t>& values) {
    // In a new data file the records get the numbers 1, 2, 3 in the order of values, and the tests
    // rely on that. The keys are stored by separate requests, so filling does not depend on the
    // insert request under test.
    for (const uint32_t v : values) {
      const uint32_t r = Append(data_, RecordFor(v));
      for (const uint16_t ix : indexes)
        ASSERT_EQ(StoreKeyOf(ix, RecordFor(v), r), 0);
    }
  }

  // What a failed request must leave as it found: the record count, every
  // record, and every index's entries and key count.
  struct State {
    // The defaulted comparison covers all four members. Positions are not among them: a failed
    // request may leave an index standing elsewhere.
    uint32_t records;
    std::vector<Record> contents;
    std::vector<std::vector<Entry>> walks;
    std::vector<uint32_t> key_counts;
    bool operator==(const State&) const = default;
  };

  State Snapshot(const std::vector<uint16_t>& indexes) {
    State s{RecordCount(data_), AllRecords(data_), {}, {}};
    for (const uint16_t ix : indexes) {
      ExpectSound(ix);
      s.walks.push_back(Walk(ix));
      s.key_counts.push_back(KeyCount(ix));
      // The key count the index reports must agree with the entries a walk finds. An undo that
      // puts back a key but not the count, or the reverse, fails here even before two snapshots
      // are compared.
      EXPECT_EQ(s.key_counts.back(), s.walks.back().size());
    }
    return s;
  }

  // The record number alone is not enough, since an old key could still point at the right record.
  // The key is therefore built again from the record by the index's own definition and compared
  // over the entry's full length.
  bool Holds(uint16_t ix, const Record& record, uint32_t recno) {
    for (const Entry& e : Walk(ix)) {
      if (e.recno != recno) continue;
      uint8_t key[64] = {};
      // A pack takes a writable record pointer, so the build request is given a copy of the const
      // record.
      Record copy = record;
      AccessPack p{};
      p.handle = ix;
      p.recbuffer = copy.data();
      p.keybuffer = key;
      EXPECT_EQ(Call(p, OP_BUILD_KEY), 0);
      if (std::memcmp(key, e.key.data(), e.key.size()) == 0) return true;
    }
    return false;
  }

  // The handle of the open data file. It changes with each FreshStart, and indexes must be opened
  // against the current one.
  uint16_t data_ = 0;
};

// ---- 60 to 64 -----------------------------------------------------------

TEST_F(CombinedTest, GetRequestsWalkAndReadTheRecords) {
  const auto ix = WindowIndexes(1)[0];
  // Key order differs from record order: 10 is record 2, 20 is record 3 and 30 is record 1. A
  // request that followed record numbers instead of the index would read the wrong record.
  Fill({ix}, {30, 10, 20});  // records 1, 2, 3
  Record rec(kRecordLength);
  uint8_t key[64] = {};
  AccessPack p{};
  p.handle = ix;
  p.recbuffer = rec.data();
  p.keybuffer = key;
  struct Step {
    uint16_t func;
    uint16_t result;
    uint32_t value;  // of the record read
  };
  // In a row that fails, value names the record of the step before it, because a failed key step
  // returns before anything is read into the buffer. After the end, the step back gives 30 again
  // and not 20.
  const Step steps[] = {
      {OP_GET_FIRST, 0, 10},
      {OP_GET_NEXT, 0, 20},
      {OP_GET_NEXT, 0, 30},
      {OP_GET_NEXT, ERR_END_OF_INDEX, 30},
      {OP_GET_PREV, 0, 30},
      {OP_GET_PREV, 0, 20},
      {OP_GET_LAST, 0, 30},
      {OP_GET_FIRST, 0, 10},
      {OP_GET_PREV, ERR_START_OF_INDEX, 10},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.func);
    EXPECT_EQ(Call(p, s.func), s.result);
    EXPECT_EQ(+p.stat, s.result);
    EXPECT_EQ(rec, RecordFor(s.value));
  }
  // The index covers the first four letters of NAME, so these bytes are the whole search key.
  // Value 20 was appended third, hence record 3.
  std::memcpy(key, RecordFor(20).data() + kNameOffset, 4);
  EXPECT_EQ(Call(p, OP_GET_EQUAL), 0);
  EXPECT_EQ(+p.recno, 3u);
  EXPECT_EQ(rec, RecordFor(20));
}

TEST_F(CombinedTest, GetRequestFailures) {
  const auto ix = WindowIndexes(1)[0];
  // The fill pattern shows whether any request wrote to the buffer. It is compared after the empty
  // index and again after all the other failures.
  Record rec(kRecordLength, 0x55);
  const Record untouched = rec;
  uint8_t key[64] = {};
  AccessPack p{};
  p.handle = ix;
  p.recbuffer = rec.data();
  p.keybuffer = key;
  EXPECT_EQ(Call(p, OP_GET_FIRST), ERR_INDEX_EMPTY);
  EXPECT_EQ(rec, untouched);

  Fill({ix}, {7});
  // A key naming a record beyond the data file's count.
  ASSERT_EQ(StoreKeyOf(ix, RecordFor(9), 99), 0);
  std::memcpy(key, RecordFor(9).data() + kNameOffset, 4);
  EXPECT_EQ(Call(p, OP_GET_EQUAL), ERR_BAD_RECORD_NUMBER);
  // The key request had already succeeded and put 99 in the pack; only the read of the record
  // failed. The pack keeps the record number of the entry found.
  EXPECT_EQ(+p.recno, 99u);

  // A null record buffer is found out after the key request has moved.
  std::memcpy(key, RecordFor(7).data() + kNameOffset, 4);
  p.recbuffer = nullptr;
  // Cleared so that the 1 expected below can only come from the key request, which ran before the
  // missing buffer was noticed.
  p.recno = 0;
  EXPECT_EQ(Call(p, OP_GET_EQUAL), ERR_NO_RECORD_BUFFER);
  EXPECT_EQ(+p.stat, ERR_NO_RECORD_BUFFER);
  EXPECT_EQ(+p.recno, 1u);

  p.recbuffer = rec.data();
  p.keybuffer = nullptr;
  EXPECT_EQ(Call(p, OP_GET_FIRST), ERR_NO_KEY_BUFFER);
  p.keybuffer = key;
  p.handle = data_;
  EXPECT_EQ(Call(p, OP_GET_LAST), ERR_WRONG_FILE_KIND);
  p.handle = 201;
  EXPECT_EQ(Call(p, OP_GET_NEXT), ERR_HANDLE_NOT_OPEN);
  EXPECT_EQ(rec, untouched);
}

// ---- 65 ---------------------------------------------------------------------

TEST_F(CombinedTest, InsertAppendsAndStoresInEveryIndex) {
  // With two records filled in, the append gives number 3. That number must reach every pack, not
  // just the first, which is the only one that appends.
  const auto indexes = WindowIndexes(3);
  Fill(indexes, {1, 2});
  Chain chain(indexes, RecordFor(5));
  EXPECT_EQ(Call(chain.packs[0], OP_INSERT), 0);
  EXPECT_EQ(chain.Stats(), (std::vector<uint16_t>{0, 0, 0}));
  EXPECT_EQ(RecordCount(data_), 3u);
  EXPECT_EQ(ReadRec(data_, 3), RecordFor(5));
  for (size_t i = 0; i < indexes.size(); ++i) {
    EXPECT_EQ(+chain.packs[i].recno, 3u);
    EXPECT_TRUE(Holds(indexes[i], RecordFor(5), 3));
    // Each pack's key is built in its own buffer: the one for index i holds the four letters of
    // NAME from offset i.
    EXPECT_EQ(std::memcmp(chain.keys[i].data(),
                          RecordFor(5).data() + kNameOffset + i, 4),
              0);
  }
}

// The append is request 32's, checks in its order: a null record buffer
// gives 236 before the data file's handle is looked at.
TEST_F(CombinedTest, InsertChecksTheRecordBufferBeforeTheDataFile) {
  const auto ix = WindowIndexes(1)[0];
  // The index stays open while its data file is closed, so the first call meets two faults at once
  // and must report the null buffer. With the buffer restored, the closed handle is reported. The
  // result 1 is the position of the failing pack, not a status.
  Close(data_, OP_CLOSE_DATA);
  Chain chain({ix}, RecordFor(1));
  chain.packs[0].recbuffer = nullptr;
  EXPECT_EQ(Call(chain.packs[0], OP_INSERT), 1);
  EXPECT_EQ(+chain.packs[0].stat, ERR_NO_RECORD_BUFFER);
  chain.packs[0].recbuffer = chain.record.data();
  EXPECT_EQ(Call(chain.packs[0], OP_INSERT), 1);
  EXPECT_EQ(+chain.packs[0].stat, ERR_HANDLE_NOT_OPEN);
}

TEST_F(CombinedTest, InsertForAnExistingRecord) {
  const auto ix = WindowIndexes(1)[0];
  // Twelve records are appended without any keys, so the insert has only the key of record 12 to
  // add.
  for (uint32_t v = 1; v <= 12; ++v) Append(data_, RecordFor(v));
  Chain chain({ix}, RecordFor(12));
  // As an unsigned number -12 is 0xFFFFFFF4. Its top bit is set, so the request negates it back to
  // 12 and stores the key without appending, and the count stays at 12.
  chain.packs[0].recno = static_cast<uint32_t>(-12);
  EXPECT_EQ(Call(chain.packs[0], OP_INSERT), 0);
  EXPECT_EQ(+chain.packs[0].recno, 12u);
  EXPECT_EQ(RecordCount(data_), 12u);
  EXPECT_TRUE(Holds(ix, RecordFor(12), 12));
}

TEST_F(CombinedTest, InsertNumbersDuplicatesAfterTheGreatestEnumerator) {
  const uint16_t ix =
      OpenNewIndex(data_, "DUP.IX", "SUBSTR(NAME,1,4)", KEY_CHARACTER);
  Record same = MakeRecord(0, "BODY");
  for (int i = 0; i < 3; ++i) {
    Chain chain({ix}, same);
    // Zero has the top bit clear, which asks for an append. The three inserts give records 1, 2
    // and 3 with enumerators 0, 1 and 2.
    chain.packs[0].recno = 0;
    ASSERT_EQ(Call(chain.packs[0], OP_INSERT), 0);
    // The key is four body bytes followed by a two-byte enumerator, high byte first, so byte 5
    // holds its low part.
    EXPECT_EQ(chain.keys[0][5], i);
  }
  // Remove enumerator 1; the next duplicate still gets 3.
  ASSERT_EQ(DeleteKey(ix, {'B', 'O', 'D', 'Y', 0, 1}), 0);
  Chain chain({ix}, same);
  ASSERT_EQ(Call(chain.packs[0], OP_INSERT), 0);
  EXPECT_EQ(+chain.packs[0].recno, 4u);
  EXPECT_EQ(chain.keys[0][4], 0);
  // The request looks for the body with enumerator 0xFFFF, misses, and steps back to the greatest
  // one in use, 2. The new key gets 3, and the gap at 1 stays open.
  EXPECT_EQ(chain.keys[0][5], 3);
  const std::vector<Entry> want = {{{'B', 'O', 'D', 'Y', 0, 0}, 1},
                                   {{'B', 'O', 'D', 'Y', 0, 2}, 3},
                                   {{'B', 'O', 'D', 'Y', 0, 3}, 4}};
  EXPECT_EQ(Walk(ix), want);
}

TEST_F(CombinedTest, InsertUndoesOnACollisionInTheSecondIndex) {
  const auto indexes = WindowIndexes(2);
  Fill(indexes, {1, 2});
  // The second index already holds the key that value 5 would give it, under record 2. The first
  // index accepts the new key before the second refuses, so there is both a stored key and an
  // appended record to undo.
  ASSERT_EQ(StoreKeyOf(indexes[1], RecordFor(5), 2), 0);
  const State before = Snapshot(indexes);
  Chain chain(indexes, RecordFor(5));
  EXPECT_EQ(Call(chain.packs[0], OP_INSERT), 2);
  EXPECT_EQ(chain.Stats(), (std::vector<uint16_t>{0, ERR_KEY_EXISTS}));
  EXPECT_FALSE(Holds(indexes[0], RecordFor(5), 3));
  EXPECT_EQ(Snapshot(indexes), before);
}

// ---- 65 and 66 under a failure at each pack in turn ----------------------

enum class Fault { kCollision, kNotOpen };

// One run of the failure tests: the length of the chain, which pack fails, and how.
struct FaultCase {
  uint32_t indexes;
  uint32_t failing;  // position of the failing pack, from 1
  Fault fault;
};

std::string Describe(const FaultCase& c) {
  return "chain " + std::to_string(c.indexes) + " failing at " +
         std::to_string(c.failing) +
         (c.fault == Fault::kCollision ? " collision" : " not open");
}

std::vector<FaultCase> FaultCases() {
  std::vector<FaultCase> cases;
  // Each length is tried with a failure at every position and with both faults: 1 + 2 + 3 + 32
  // positions, twice, makes 76 cases. 32 is the longest chain an update accepts.
  for (const uint32_t n : {1u, 2u, 3u, 32u})
    for (uint32_t k = 1; k <= n; ++k)
      for (const Fault f : {Fault::kCollision, Fault::kNotOpen})
        cases.push_back({n, k, f});
  return cases;
}

TEST_F(CombinedTest, InsertFailingAtEachPackLeavesEverythingAsBefore) {
  for (const FaultCase& c : FaultCases()) {
    SCOPED_TRACE(Describe(c));
    // Each case needs new files, because the key planted for a collision would disturb the next
    // case.
    FreshStart();
    const auto indexes = WindowIndexes(c.indexes);
    Fill(indexes, {1, 2, 3});
    // Only the chain gets the bad handle. The snapshots go through the real ones, so the index
    // that the failing pack should have named is checked too.
    std::vector<uint16_t> handles = indexes;
    if (c.fault == Fault::kCollision)
      ASSERT_EQ(StoreKeyOf(indexes[c.failing - 1], RecordFor(9), 3), 0);
    else
      handles[c.failing - 1] = 250;
    // Taken after the colliding key is planted, so that key has to survive the undo.
    const State before = Snapshot(indexes);
    Chain chain(handles, RecordFor(9));
    EXPECT_EQ(Call(chain.packs[0], OP_INSERT), c.failing);
    for (uint32_t i = 0; i < c.indexes; ++i) {
      // The request stops at the failing pack: those before it report 0, the failing one its own
      // status, and those after it still hold the 0xEEEE they started with.
      const uint16_t want = i + 1 < c.failing    ? 0
                            : i + 1 == c.failing ? (c.fault == Fault::kCollision
                                                        ? ERR_KEY_EXISTS
                                                        : ERR_HANDLE_NOT_OPEN)
                                                 : 0xEEEE;
      EXPECT_EQ(+chain.packs[i].stat, want) << i;
    }
    EXPECT_EQ(Snapshot(indexes), before);
  }
}

TEST_F(CombinedTest, UpdateFailingAtEachPackLeavesEverythingAsBefore) {
  for (const FaultCase& c : FaultCases()) {
    SCOPED_TRACE(Describe(c));
    FreshStart();
    const auto indexes = WindowIndexes(c.indexes);
    Fill(indexes, {1, 2, 3});
    std::vector<uint16_t> handles = indexes;
    // The two faults strike in different phases. An unopened handle stops the removal of old keys,
    // before the record is written. A collision shows only when new keys are stored, with every
    // old key gone and the record rewritten, so the undo must take out the new keys, put back the
    // record and then restore all the old keys.
    if (c.fault == Fault::kCollision)
      ASSERT_EQ(StoreKeyOf(indexes[c.failing - 1], RecordFor(9), 1), 0);
    else
      handles[c.failing - 1] = 250;
    const State before = Snapshot(indexes);
    Chain chain(handles, RecordFor(9));
    chain.packs[0].recno = 2;
    EXPECT_EQ(Call(chain.packs[0], OP_UPDATE), c.failing);
    EXPECT_EQ(+chain.packs[c.failing - 1].stat, c.fault == Fault::kCollision
                                                    ? ERR_KEY_EXISTS
                                                    : ERR_HANDLE_NOT_OPEN);
    // Packs after the failing one are not checked, because their value depends on the phase: a
    // collision comes after the first pass has set every stat to 0, while a bad handle leaves
    // later packs untouched.
    for (uint32_t i = 0; i + 1 < c.failing; ++i)
      EXPECT_EQ(+chain.packs[i].stat, 0) << i;
    EXPECT_EQ(Snapshot(indexes), before);
  }
}

// Every write of the request failed in turn, in chains of 1, 2, 3 and 32.
// The record's own write (the first) is also made short, as on a full disk:
// the part of the new record that reached the file is taken back.
TEST_F(CombinedTest, FailedWritesAreUndone) {
  for (const bool short_write : {false, true})
    for (const uint16_t func : {uint16_t{OP_INSERT}, uint16_t{OP_UPDATE}}) {
      for (const uint32_t n : {1u, 2u, 3u, 32u}) {
        // The failing write moves one further on each round until the request makes fewer writes
        // than nth and succeeds. This reaches every write without the test knowing how many there
        // are.
        for (uint32_t nth = 1;; ++nth) {
          SCOPED_TRACE("func " + std::to_string(func) + " chain " +
                       std::to_string(n) + (short_write ? " short" : "") +
                       " write #" + std::to_string(nth));
          // Each round starts from new files, so the numbering of writes does not depend on what
          // an earlier round left.
          FreshStart();
          const auto indexes = WindowIndexes(n);
          Fill(indexes, {1, 2, 3});
          const State before = Snapshot(indexes);
          Chain chain(indexes, RecordFor(9));
          chain.packs[0].recno = func == OP_UPDATE ? 2 : 0;
          if (short_write)
            dos::seams::ShortWriteNth(nth, 3);
          else
            dos::seams::FailNth(dos::seams::Call::kWrite, nth, ERR_WRITE_FAULT);
          const uint16_t result = Call(chain.packs[0], func);
          // The fault is cleared before anything is checked. Otherwise one that was not used up
          // could strike the requests that the checks make.
          dos::seams::Reset();
          // Success means that the fault was never reached. The keys are then checked under record
          // 4, the one appended after three, or under record 2, the one updated.
          if (result == 0) {
            for (const uint16_t ix : indexes)
              EXPECT_TRUE(Holds(ix, RecordFor(9), func == OP_UPDATE ? 2 : 4));
            break;
          }
          EXPECT_EQ(+chain.packs[result - 1].stat,
                    short_write ? uint16_t{ERR_SHORT_WRITE}
                                : uint16_t{ERR_WRITE_FAULT});
          EXPECT_EQ(Snapshot(indexes), before);
          // Only the first write is made short, so a single round is enough.
          if (short_write) break;
          // A bound for the open loop, in case a request keeps failing whichever write is chosen.
          ASSERT_LT(nth, 1000u);
        }
      }
    }
}

// ---- 66 ---------------------------------------------------------------------

TEST_F(CombinedTest, UpdateTouchesOnlyTheIndexesWhoseKeyChanged) {
  const uint16_t by_code =
      OpenNewIndex(data_, "CODE.IX", "CODE", KEY_UNIQUE | KEY_CHARACTER);
  const uint16_t by_num = OpenNewIndex(data_, "NUM.IX", "NUM", kSignedLong);
  const uint16_t by_name = OpenNewIndex(data_, "NAME.IX", "SUBSTR(NAME,1,4)",
                                        KEY_UNIQUE | KEY_CHARACTER);
  const std::vector<uint16_t> indexes = {by_code, by_num, by_name};
  Fill(indexes, {1, 2, 3});
  std::vector<std::vector<uint8_t>> files_before;
  // The NUM index is left out, since its file has to change. The other two must stay the same byte
  // for byte: an old key removed and stored again could show here even if a walk gave equal
  // entries.
  for (const char* f : {"CODE.IX", "NAME.IX"})
    files_before.push_back(testing_support::ReadFileBytes(f));
  // CODE and NAME keep the values of record 2, and only NUM goes from 2 to 77. The first and third
  // indexes build equal old and new keys and are passed over.
  Record changed = RecordFor(2);
  const int32_t num = 77;
  std::memcpy(changed.data() + 1, &num, 4);
  Chain chain(indexes, changed);
  chain.packs[0].recno = 2;
  EXPECT_EQ(Call(chain.packs[0], OP_UPDATE), 0);
  EXPECT_EQ(chain.Stats(), (std::vector<uint16_t>{0, 0, 0}));
  EXPECT_EQ(ReadRec(data_, 2), changed);
  EXPECT_TRUE(Holds(by_num, changed, 2));
  EXPECT_FALSE(Holds(by_num, RecordFor(2), 2));
  // Still three entries: the old key was replaced and not joined by the new one.
  EXPECT_EQ(Walk(by_num).size(), 3u);
  std::vector<std::vector<uint8_t>> files_after;
  for (const char* f : {"CODE.IX", "NAME.IX"})
    files_after.push_back(testing_support::ReadFileBytes(f));
  EXPECT_EQ(files_after, files_before);
  // No mark survives: key requests on the unchanged indexes work.
  EXPECT_EQ(Walk(by_code).size(), 3u);
  // While an update runs, an unchanged index carries another kind. The kind reported here must be
  // the ordinary one again.
  EXPECT_EQ(+IndexStat(by_code).kind, KIND_INDEX_FILE);
}

TEST_F(CombinedTest, UpdateWithThirtyThreePacksIsRefused) {
  auto indexes = WindowIndexes(32);
  Fill(indexes, {1, 2});
  const State before = Snapshot(indexes);
  // The thirty-third pack names the first index again. The limit is checked before that pack's
  // handle is looked at, so the repetition plays no part in the refusal.
  indexes.push_back(indexes[0]);
  Chain chain(indexes, RecordFor(9));
  chain.packs[0].recno = 1;
  // The refusal comes only when the thirty-third pack is reached. By then 32 old keys have been
  // removed, and all of them must be put back.
  EXPECT_EQ(Call(chain.packs[0], OP_UPDATE), 33);
  EXPECT_EQ(+chain.packs[32].stat, ERR_TOO_MANY_INDEXES);
  // The snapshot taken before covers 32 indexes, so the repeated handle is dropped before
  // comparing.
  indexes.pop_back();
  EXPECT_EQ(Snapshot(indexes), before);
}

TEST_F(CombinedTest, UpdateOfARecordWhoseOldKeyIsMissing) {
  const auto indexes = WindowIndexes(3);
  Fill(indexes, {1, 2});
  const Record two = RecordFor(2);
  // The second index covers the letters at offsets 1 to 4 of NAME, so for value 2, whose name
  // repeats "AAAC", the key is "AACA".
  const std::vector<uint8_t> old_key(two.begin() + kNameOffset + 1,
                                     two.begin() + kNameOffset + 5);
  ASSERT_EQ(DeleteKey(indexes[1], old_key), 0);
  // Taken with the key already missing. The undo restores the key removed from the first index but
  // must not add the one that the second index lacked.
  const State before = Snapshot(indexes);
  Chain chain(indexes, RecordFor(9));
  chain.packs[0].recno = 2;
  EXPECT_EQ(Call(chain.packs[0], OP_UPDATE), 2);
  EXPECT_EQ(+chain.packs[1].stat, ERR_KEY_NOT_FOUND);
  EXPECT_EQ(Snapshot(indexes), before);
}

TEST_F(CombinedTest, UpdateRefusals) {
  const auto indexes = WindowIndexes(1);
  Fill(indexes, {1});
  const State before = Snapshot(indexes);
  struct Case {
    uint16_t handle;
    uint32_t recno;
    bool null_record;
    uint16_t stat;
  };
  // Each case fails on the first pack before any key or record has been changed. The file holds
  // one record, so 2 lies beyond the count, and 0 is no record number because records count from
  // 1.
  const Case cases[] = {
      {indexes[0], 1, true, ERR_NO_RECORD_BUFFER},
      {222, 1, false, ERR_HANDLE_NOT_OPEN},
      {data_, 1, false, ERR_WRONG_FILE_KIND},
      {indexes[0], 2, false, ERR_BAD_RECORD_NUMBER},
      {indexes[0], 0, false, ERR_BAD_RECORD_NUMBER},
  };
  for (const Case& c : cases) {
    Chain chain({c.handle}, RecordFor(5));
    chain.packs[0].recno = c.recno;
    if (c.null_record) chain.packs[0].recbuffer = nullptr;
    EXPECT_EQ(Call(chain.packs[0], OP_UPDATE), 1);
    EXPECT_EQ(+chain.packs[0].stat, c.stat);
    EXPECT_EQ(Snapshot(indexes), before);
  }
  // Memory for the work area is requested before the record is read, so a failure there must leave
  // nothing to undo.
  dos::seams::FailAllocNth(1, ERR_NOT_ENOUGH_MEMORY);
  Chain chain(indexes, RecordFor(5));
  chain.packs[0].recno = 1;
  EXPECT_EQ(Call(chain.packs[0], OP_UPDATE), 1);
  EXPECT_EQ(+chain.packs[0].stat, ERR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(Snapshot(indexes), before);
}

TEST_F(CombinedTest, UpdateInANonUniqueIndexPutsTheDuplicateBack) {
  const uint16_t dup =
      OpenNewIndex(data_, "DUP.IX", "SUBSTR(NAME,1,4)", KEY_CHARACTER);
  const uint16_t num = OpenNewIndex(data_, "NUM.IX", "NUM", kSignedLong);
  // Records 1 to 3 share the body "BODY": enumerators 0, 1, 2.
  for (int32_t i = 1; i <= 3; ++i) {
    Chain chain({dup, num}, MakeRecord(i, "BODY"));
    ASSERT_EQ(Call(chain.packs[0], OP_INSERT), 0);
  }
  // Record 4 holds NUM 20 in the NUM index, so record 2 cannot take it.
  const uint32_t other = Append(data_, MakeRecord(20, "OTHER"));
  ASSERT_EQ(StoreKey(num, LongKey(20), other), 0);
  const State before = Snapshot({dup, num});
  // The first index removes "BODY" with enumerator 1 for record 2 and accepts "ZZZZ". The NUM
  // index then refuses 20, so the first index has to give up the new key and take the old one
  // back.
  Chain chain({dup, num}, MakeRecord(20, "ZZZZ"));
  chain.packs[0].recno = 2;
  EXPECT_EQ(Call(chain.packs[0], OP_UPDATE), 2);
  EXPECT_EQ(+chain.packs[1].stat, ERR_KEY_EXISTS);
  // The undo stores the key exactly as it was found in the index, enumerator included. A key built
  // afresh from the record would not carry the enumerator 1.
  EXPECT_EQ(Snapshot({dup, num}), before);
  // The duplicate came back with its own enumerator 1.
  EXPECT_EQ(Walk(dup)[1], (Entry{{'B', 'O', 'D', 'Y', 0, 1}, 2}));

  // A successful update finds record 2's entry among the equal bodies.
  Chain good({dup, num}, MakeRecord(2, "ZZZZ"));
  // NUM stays 2 this time, so only the first index changes. The search for the old key starts at
  // enumerator 0, which belongs to record 1, and steps through the equal bodies until it meets
  // record 2.
  good.packs[0].recno = 2;
  EXPECT_EQ(Call(good.packs[0], OP_UPDATE), 0);
  const std::vector<Entry> want = {{{'B', 'O', 'D', 'Y', 0, 0}, 1},
                                   {{'B', 'O', 'D', 'Y', 0, 2}, 3},
                                   {{'Z', 'Z', 'Z', 'Z', 0, 0}, 2}};
  // The remaining duplicates keep enumerators 0 and 2, since nothing is renumbered, and the new
  // body starts at 0.
  EXPECT_EQ(Walk(dup), want);
}

}  // namespace
