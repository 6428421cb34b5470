// Seeded mutation test: a data file and two indexes made by the engine's own
// requests, damaged in their header fields, field descriptors, node counts,
// child links and free list, then put through every kind of request (walks,
// finds, stores, deletes, 60 to 66, rebuild, pack). Each case runs in a
// child process under a time limit and a cap on file size; the child must
// end normally, whatever statuses the requests give. A crash, a sanitizer
// report, a request that runs past the limit or a file grown past the cap
// fails the case, and the case is printed as a line for kFoundCases.
//
// Settings (environment): FUZZ_CASES cases per shard (default 750, 6,000 in
// all over the eight shards, about half a minute under the sanitizers),
// FUZZ_SEED the seed (default fixed, so that every run tries the same cases),
// FUZZ_ONLY one case number to run alone. scripts/fuzz.sh runs many more.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/engine_call.h"
#include "testing/engine_files.h"
#include "testing/engine_fixture.h"

namespace {

using testing_support::Call;
using Bytes = std::vector<uint8_t>;

constexpr const char* kFileNames[] = {"FUZZ.DBF", "FUZZA.IX", "FUZZB.IX"};
enum Target : uint8_t { kData = 0, kIndexA = 1, kIndexB = 2 };
constexpr uint32_t kShards = 8;
constexpr unsigned kCaseSeconds = 20;  // a sound request takes milliseconds
constexpr rlim_t kFileCap = 64u << 20;
constexpr uint32_t kRecords = 700;
constexpr uint32_t kNameWidth = 12;
constexpr uint32_t kRecordLength = 1 + 4 + kNameWidth + 3;

// One change to the pristine files: size bytes (1 to 4) of value, little-
// endian, at offset of a file.
struct Mutation {
  uint8_t file;
  uint32_t offset;
  uint8_t size;
  uint32_t value;
};

// Cases found by this test (and by the review that asked for it), kept so
// that every run tries them again. Offsets are those of the pristine files,
// which the engine builds the same way every time.
struct FoundCase {
  const char* what;
  std::vector<Mutation> mutations;
};

Bytes MakeRecord(uint32_t v) {
  Bytes r(kRecordLength, ' ');
  const int32_t num = static_cast<int32_t>(v * 7919 % 100003) - 50000;
  std::memcpy(r.data() + 1, &num, 4);
  for (uint32_t i = 0; i < kNameWidth; ++i) {
    r[5 + i] = static_cast<uint8_t>("abcdeFGHIJ"[(v >> (i % 4)) % 10]);
  }
  r[5 + kNameWidth] = static_cast<uint8_t>('A' + v % 26);
  return r;
}

// The pristine files: a data file of kRecords records, index A unique over
// NUM (signed long), index B non-unique and collated over UPPER(NAME) + CODE,
// both filled through request 65 in an order that is not the key order, a
// fifth of the keys deleted again (underfull nodes, empty children, a free
// list), everything closed.
struct Pristine {
  Bytes files[3];
};

Pristine BuildPristine() {
  using testing_support::Field;
  const FieldDescriptor fields[3] = {Field("NUM", 'B', 4),
                                     Field("NAME", 'C', kNameWidth),
                                     Field("CODE", 'C', 3)};
  EXPECT_EQ(testing_support::CreateDataFile(kFileNames[kData], fields, 3), 0);
  uint16_t data = 0;
  EXPECT_EQ(testing_support::OpenDataFile(kFileNames[kData], &data), 0);
  const auto table = testing_support::CaseFoldingTable();
  EXPECT_EQ(
      testing_support::CreateIndexFile(kFileNames[kIndexA], "NUM", data,
                                       KEY_UNIQUE | KEY_LONG_INT | KEY_SIGNED),
      0);
  EXPECT_EQ(testing_support::CreateIndexFile(
                kFileNames[kIndexB], "UPPER(NAME)+CODE", data, KEY_CHARACTER,
                437, 1, table.data()),
            0);
  uint16_t a = 0, b = 0;
  EXPECT_EQ(testing_support::OpenIndexFile(kFileNames[kIndexA], data, &a), 0);
  EXPECT_EQ(testing_support::OpenIndexFile(kFileNames[kIndexB], data, &b), 0);
  uint8_t keys[2][64] = {};
  for (uint32_t v = 0; v < kRecords; ++v) {
    Bytes record = MakeRecord(v);
    AccessPack second{};
    second.handle = b;
    second.recbuffer = record.data();
    second.keybuffer = keys[1];
    AccessPack first{};
    first.handle = a;
    first.recbuffer = record.data();
    first.keybuffer = keys[0];
    first.nextpack = &second;
    EXPECT_EQ(Call(first, OP_INSERT), 0) << v;
  }
  for (uint32_t v = 0; v < kRecords; v += 5) {
    for (uint16_t h : {a, b}) {
      Bytes record = MakeRecord(v);
      AccessPack build{};
      build.handle = h;
      build.recbuffer = record.data();
      build.keybuffer = keys[0];
      EXPECT_EQ(Call(build, OP_BUILD_KEY), 0);
      AccessPack remove = build;
      (void)Call(remove, OP_DELETE_KEY);  // B: only the enumerator-0 copy
    }
  }
  testing_support::RestartEngine();
  Pristine p;
  for (int f = 0; f < 3; ++f) {
    p.files[f] = testing_support::ReadFileBytes(kFileNames[f]);
  }
  return p;
}

const Pristine& Files() {
  static const Pristine pristine = BuildPristine();
  return pristine;
}

// A mutation of one of the kinds a damaged or hostile file shows.
Mutation Draw(std::mt19937& rng, const Pristine& p) {
  auto next = [&] { return static_cast<uint32_t>(rng()); };
  auto pick = [&](uint32_t n) { return n == 0 ? 0u : next() % n; };
  const uint32_t index_file = kIndexA + pick(2);
  const uint32_t blocks =
      static_cast<uint32_t>(p.files[index_file].size() / 512);
  const uint32_t length = p.files[index_file][0x0A];
  const uint8_t* header = p.files[index_file].data();
  const uint32_t root = header[1] | header[2] << 8;
  // The root now and then: links out of it reach every level.
  const uint32_t block = pick(3) == 0 ? root : 1 + pick(blocks - 1);
  // A block number: mostly one in the file, so that links meet real nodes,
  // and often the block itself or the root, so that they run in cycles.
  auto block_value = [&]() -> uint32_t {
    switch (pick(6)) {
      case 0:
        return pick(blocks + 2);
      case 1:
        return 0;
      case 2:
        return block;
      case 3:
        return root;
      default:
        return 1 + pick(blocks - 1);
    }
  };
  auto any = [&]() -> uint32_t {
    switch (pick(4)) {
      case 0:
        return next();
      case 1:
        return pick(4);
      case 2:
        return 0xFFFFFFFFu - pick(16);
      default:
        return pick(512);
    }
  };
  switch (pick(10)) {
    case 0: {  // a dynamic header field of an index
      static constexpr uint8_t kFields[][2] = {{1, 2}, {3, 3}, {6, 2}, {8, 2}};
      const auto& f = kFields[pick(4)];
      const uint32_t value = f[0] == 3 ? any() : block_value();
      return {static_cast<uint8_t>(index_file), f[0], f[1], value};
    }
    case 1: {  // the key definition of an index
      static constexpr uint8_t kBytes[] = {0x0A, 0x0B, 0x16, 0x17, 0xA1, 0xA2,
                                           0xA3, 0xA4, 0xA6, 0xFE, 0xFF};
      return {static_cast<uint8_t>(index_file), kBytes[pick(11)], 1, any()};
    }
    case 2:  // a node's entry count
      return {static_cast<uint8_t>(index_file), block * 512, 1,
              pick(2) ? pick(length + 60) : any()};
    case 3:
    case 4: {  // a child link
      const uint32_t child = pick(p.files[index_file][block * 512] + 1);
      return {static_cast<uint8_t>(index_file),
              block * 512 + 3 + child * (length + 5) - 2, 2, block_value()};
    }
    case 5:  // a free block's link (any block: a node read as one)
      return {static_cast<uint8_t>(index_file), block * 512, 2, block_value()};
    case 6: {  // the data file's record count, header length, record length
      static constexpr uint8_t kFields[][2] = {{4, 4}, {8, 2}, {10, 2}};
      const auto& f = kFields[pick(3)];
      uint32_t value = any();
      if (f[0] == 4 && pick(2)) value = kRecords + pick(64) - 32;
      return {kData, f[0], f[1], value};
    }
    case 7: {  // a field descriptor: type, length, decimals
      static constexpr uint8_t kBytes[] = {11, 16, 17};
      return {kData, 32 + 32 * pick(4) + kBytes[pick(3)], 1, any()};
    }
    case 8: {  // any byte of a node
      return {static_cast<uint8_t>(index_file), block * 512 + pick(512), 1,
              any()};
    }
    default: {  // any byte of a file
      const uint32_t file = pick(3);
      return {static_cast<uint8_t>(file),
              pick(static_cast<uint32_t>(p.files[file].size())), 1, any()};
    }
  }
}

std::vector<Mutation> DrawCase(uint32_t seed, uint32_t number) {
  std::seed_seq seq{seed, number};
  std::mt19937 rng(seq);
  std::vector<Mutation> mutations(1 + static_cast<uint32_t>(rng()) % 4);
  for (Mutation& m : mutations) m = Draw(rng, Files());
  return mutations;
}

void WriteMutated(const std::vector<Mutation>& mutations) {
  Pristine p = Files();
  for (const Mutation& m : mutations) {
    Bytes& file = p.files[m.file];
    for (uint32_t i = 0; i < m.size && m.offset + i < file.size(); ++i) {
      file[m.offset + i] = static_cast<uint8_t>(m.value >> (8 * i));
    }
  }
  for (int f = 0; f < 3; ++f) {
    testing_support::WriteFileBytes(kFileNames[f], p.files[f]);
  }
}

std::string Describe(const std::vector<Mutation>& mutations) {
  std::string s = "{";
  for (const Mutation& m : mutations) {
    char part[64];
    std::snprintf(part, sizeof part, "{%u, 0x%X, %u, 0x%X}, ", m.file, m.offset,
                  m.size, m.value);
    s += part;
  }
  return s + "}";
}

// The requests of one case, in the child. Statuses are not judged: only
// that every request returns.
class Exercise {
 public:
  explicit Exercise(uint32_t seed) : rng_(seed) {}

  void Run() {
    if (testing_support::OpenDataFile(kFileNames[kData], &data_) != 0) return;
    StatDataPack stat{};
    stat.handle = data_;
    (void)Call(stat, OP_STAT_DATA);
    record_.assign(stat.reclength == 0 ? 1 : stat.reclength, ' ');
    records_ = stat.reccount;
    for (int f : {kIndexA, kIndexB}) {
      uint16_t h = 0;
      if (testing_support::OpenIndexFile(kFileNames[f], data_, &h) == 0) {
        indexes_.push_back(h);
      }
    }
    for (uint16_t h : indexes_) KeyRequests(h);
    RecordRequests();
    Chain(OP_INSERT, 0);
    Chain(OP_UPDATE, Recno());
    Chain(OP_REINDEX, 0);
    for (uint16_t h : indexes_) Walk(h, OP_NEXT_KEY, 200);
    (void)testing_support::OnHandle(OP_PACK_RECORDS, data_);
    Chain(OP_REINDEX, 0);
    for (uint16_t h : indexes_) KeyRequests(h);
    (void)testing_support::OnHandle(OP_EXIT, 0);
  }

 private:
  uint32_t Recno() {
    const uint32_t top = records_ > 1000 ? 1000 : records_;
    return rng_() % (top + 2);
  }

  uint16_t Access(uint16_t func, uint16_t handle, uint32_t recno = 0) {
    AccessPack p{};
    p.handle = handle;
    p.recno = recno;
    p.recbuffer = record_.data();
    p.keybuffer = key_;
    return Call(p, func);
  }

  // A key of the index: one built from a record, or the current one, with
  // a byte changed now and then.
  void PickKey(uint16_t h) {
    const Bytes r = MakeRecord(rng_() % (kRecords + 50));
    std::memcpy(record_.data(), r.data(), std::min(record_.size(), r.size()));
    (void)Access(OP_BUILD_KEY, h);
    if (rng_() % 4 == 0) key_[rng_() % 8] ^= 0x5A;
  }

  void Walk(uint16_t h, uint16_t func, uint32_t steps) {
    for (uint32_t i = 0; i < steps && Access(func, h) == 0; ++i) {
    }
  }

  void KeyRequests(uint16_t h) {
    StatIndexPack stat{};
    stat.handle = h;
    (void)Call(stat, OP_STAT_INDEX);
    (void)Access(OP_FIRST_KEY, h);
    Walk(h, OP_NEXT_KEY, 2000);
    Walk(h, OP_PREV_KEY, 50);
    (void)Access(OP_LAST_KEY, h);
    Walk(h, OP_PREV_KEY, 2000);
    (void)Access(OP_CURRENT_KEY, h);
    // A delete from the position the first-key call leaves.
    if (Access(OP_FIRST_KEY, h) == 0) (void)Access(OP_DELETE_KEY, h);
    for (int i = 0; i < 12; ++i) {
      PickKey(h);
      switch (rng_() % 4) {
        case 0:
          (void)Access(OP_EQUAL_KEY, h);
          Walk(h, rng_() % 2 ? OP_NEXT_KEY : OP_PREV_KEY, 3);
          break;
        case 1:
          (void)Access(OP_STORE_KEY, h, 1 + rng_() % (kRecords + 10));
          break;
        case 2:
          (void)Access(OP_DELETE_KEY, h);
          break;
        default:
          (void)Access(OP_EQUAL_KEY, h);
          (void)Access(OP_DELETE_KEY, h);
          break;
      }
    }
    for (uint16_t func :
         {OP_GET_FIRST, OP_GET_NEXT, OP_GET_PREV, OP_GET_LAST, OP_GET_EQUAL}) {
      if (func == OP_GET_EQUAL) PickKey(h);
      (void)Access(func, h);
    }
    (void)testing_support::OnHandle(OP_FLUSH_INDEX_HEADER, h);
    (void)testing_support::OnHandle(OP_READ_INDEX_HEADER, h);
    Walk(h, OP_NEXT_KEY, 20);
  }

  void RecordRequests() {
    for (uint16_t func : {OP_GET_RECORD, OP_UPDATE_RECORD, OP_DELETE_RECORD,
                          OP_UNDELETE_RECORD, OP_GET_RECORD}) {
      (void)Access(func, data_, Recno());
    }
    (void)Access(OP_ADD_RECORD, data_);
    (void)testing_support::OnHandle(OP_FLUSH_DATA_HEADER, data_);
    (void)testing_support::OnHandle(OP_READ_DATA_HEADER, data_);
  }

  // A chain over every open index.
  void Chain(uint16_t func, uint32_t recno) {
    if (indexes_.empty()) return;
    const Bytes r = MakeRecord(kRecords + rng_() % 100);
    std::memcpy(record_.data(), r.data(), std::min(record_.size(), r.size()));
    std::vector<AccessPack> packs(indexes_.size());
    std::vector<std::vector<uint8_t>> keys(indexes_.size(),
                                           std::vector<uint8_t>(64));
    for (size_t i = 0; i < packs.size(); ++i) {
      packs[i].handle = indexes_[i];
      packs[i].recno = recno;
      packs[i].recbuffer = record_.data();
      packs[i].keybuffer = keys[i].data();
      packs[i].nextpack = i + 1 < packs.size() ? &packs[i + 1] : nullptr;
    }
    (void)Call(packs[0], func);
  }

  std::mt19937 rng_;
  uint16_t data_ = 0;
  uint32_t records_ = 0;
  std::vector<uint16_t> indexes_;
  Bytes record_;
  uint8_t key_[64] = {};
};

// One case: the files it damages and the seed of its requests.
struct Case {
  std::vector<Mutation> mutations;
  uint32_t seed;
};

// Why a child that ran cases ended abnormally.
std::string Cause(int status) {
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    if (sig == SIGALRM) return "ran past the time limit";
    if (sig == SIGXFSZ) return "grew a file past the size cap";
    return std::string("died of signal ") + strsignal(sig);
  }
  return "exited with " + std::to_string(WEXITSTATUS(status)) +
         " (a sanitizer report is above)";
}

// Runs cases from `from` on, one after another in one child process (a
// fork of a sanitized process is dear), each from a fresh engine and fresh
// files under its own time limit. Returns the number of the case the child
// died in, with *why, or cases.size() when all ended normally.
size_t RunCases(const std::vector<Case>& cases, size_t from, std::string* why) {
  (void)Files();  // built here, once, and not in every child
  int progress[2];
  if (pipe(progress) != 0) {
    *why = "no pipe";
    return from;
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(progress[0]);
    const rlimit cap{kFileCap, kFileCap};
    setrlimit(RLIMIT_FSIZE, &cap);
    for (size_t k = from; k < cases.size(); ++k) {
      const uint32_t number = static_cast<uint32_t>(k);
      if (write(progress[1], &number, sizeof number) != sizeof number) {
        _exit(3);
      }
      WriteMutated(cases[k].mutations);
      alarm(kCaseSeconds);
      Exercise(cases[k].seed).Run();
      alarm(0);
      testing_support::StopEngine();
      InitPack init{};
      (void)Call(init, OP_INIT);
    }
    _exit(0);
  }
  close(progress[1]);
  size_t last = from;
  uint32_t number = 0;
  while (read(progress[0], &number, sizeof number) == sizeof number) {
    last = number;
  }
  close(progress[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) {
    *why = "no child";
    return from;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return cases.size();
  *why = Cause(status);
  return last;
}

// Runs every case; the failures, each with its case number and cause.
std::vector<std::pair<size_t, std::string>> Failures(
    const std::vector<Case>& cases) {
  std::vector<std::pair<size_t, std::string>> failures;
  for (size_t from = 0; from < cases.size();) {
    std::string why;
    const size_t failed = RunCases(cases, from, &why);
    if (failed >= cases.size()) break;
    failures.emplace_back(failed, why);
    from = failed + 1;
  }
  return failures;
}

uint32_t Setting(const char* name, uint32_t fallback) {
  const char* value = std::getenv(name);
  return value == nullptr ? fallback
                          : static_cast<uint32_t>(std::strtoul(value, 0, 0));
}

const FoundCase kFoundCases[] = {
    // Index A's root (block 3) names itself as its child after entry 0;
    // a first-key call, then a delete, merged the root with itself.
    {"root's second child is the root", {{kIndexA, 3 * 512 + 10, 2, 3}}},
    // The same cycle one entry further on, reached by a walk's delete.
    {"root's second child is the root, its sixth empty",
     {{kIndexA, 3 * 512 + 0x2E, 2, 0}, {kIndexA, 3 * 512 + 10, 2, 3}}},
    // The data file claims 0xFFFFFFF8 records: the rebuild's run arithmetic
    // wrapped, and it read the file record by record.
    {"record count near 2^32", {{kData, 4, 4, 0xFFFFFFF8u}}},
    // The data file claims 9.9 million records of 20 bytes: the append of
    // request 65 wrote its record 198 MB behind the end of the file.
    {"record count far beyond the file", {{kData, 4, 4, 0x96D7C1}}},
};

class MutationFuzz : public testing_support::EngineTest,
                     public ::testing::WithParamInterface<uint32_t> {};

TEST_P(MutationFuzz, EveryRequestEndsOnADamagedFile) {
  const uint32_t seed = Setting("FUZZ_SEED", 20261222);
  const uint32_t count = Setting("FUZZ_CASES", 750);
  const uint32_t only = Setting("FUZZ_ONLY", 0xFFFFFFFFu);
  std::vector<Case> cases;
  std::vector<uint32_t> numbers;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t number = i * kShards + GetParam();
    if (only != 0xFFFFFFFFu && number != only) continue;
    cases.push_back({DrawCase(seed, number), seed ^ number});
    numbers.push_back(number);
  }
  for (const auto& [k, why] : Failures(cases)) {
    ADD_FAILURE() << "FUZZ_SEED=" << seed << " FUZZ_ONLY=" << numbers[k] << " "
                  << why << ": " << Describe(cases[k].mutations);
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, MutationFuzz,
                         ::testing::Range(uint32_t{0}, kShards));

class FoundCases : public testing_support::EngineTest {};

TEST_F(FoundCases, EveryRequestEndsOnEachKeptCase) {
  std::vector<Case> cases;
  for (const FoundCase& c : kFoundCases) cases.push_back({c.mutations, 1});
  for (const auto& [k, why] : Failures(cases)) {
    ADD_FAILURE() << kFoundCases[k].what << ": " << why;
  }
}

}  // namespace
