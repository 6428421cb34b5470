// laidb killed in the middle of its commands: pack with indexes, reindex
// (by the engine's rebuild and by laidb's own build), index, import and
// create. Each command runs in a forked child from the same files and is
// killed just before each of its file-changing calls in turn (the engine's
// through the stand-in's seam, laidb's own through its hook), then at random
// instants. After each kill the next laidb command's first step and an
// engine open of every file must leave exactly the files as they were or
// exactly those of a run that was not killed, and nothing else in the
// folder.
//
// The counts here keep the suite short; scripts/crash_kills.sh runs every
// kill point and 1,000 random instants of each command (CRASH_FULL=1).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/dos/dos_seams.h"
#include "testing/engine_files.h"
#include "testing/engine_fixture.h"
#include "tools/laidb/commands.h"
#include "tools/laidb/work_files.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Folder = std::map<std::string, Bytes>;

bool Full() {
  const char* v = std::getenv("CRASH_FULL");
  return v != nullptr && v[0] == '1';
}

// Every file of the current folder, by name.
Folder Files() {
  Folder files;
  for (const auto& entry : fs::directory_iterator("."))
    if (entry.is_regular_file())
      files[entry.path().filename().string()] =
          ReadFileBytes(entry.path().string());
  return files;
}

// The folder's files as they were (its folders are kept, emptied).
void PutFiles(const Folder& files) {
  for (const auto& entry : fs::recursive_directory_iterator("."))
    if (!entry.is_directory()) fs::remove(entry);
  for (const auto& [name, bytes] : files) WriteFileBytes(name, bytes);
}

// The kill point of the child: its n-th change, the engine's and laidb's
// own counted together.
uint32_t kill_at = 0;
uint32_t own_changes = 0;

void BeforeOwnChange() {
  const uint32_t made = dos::seams::ChangeCount() + own_changes;
  if (kill_at != 0 && made + 1 == kill_at) raise(SIGKILL);
  ++own_changes;
  if (kill_at != 0 && kill_at > made + 1)
    dos::seams::KillBeforeChange(kill_at - made - 1);
}

struct Ending {
  bool killed = false;
  int code = -1;
  uint32_t changes = 0;  // made by a child that was not killed
};

// Runs the command in a child killed before its change number point (0:
// never) or after after_us microseconds (0: never).
Ending RunChild(const std::function<int()>& command, uint32_t point,
                uint32_t after_us) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {};
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_ends[0]);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    StopEngine();
    dos::seams::Reset();
    // The engine's rebuild makes its temporary file in a folder of its own.
    static const char block[] = "TMP=tmp\0";
    dos::seams::SetEnvironment(std::span<const char>(block, sizeof block));
    kill_at = point;
    own_changes = 0;
    dos::seams::KillBeforeChange(point);
    laidb::before_own_change = BeforeOwnChange;
    int code;
    {
      laidb::Session session;
      code = command();
    }
    const uint32_t changes = dos::seams::ChangeCount() + own_changes;
    (void)!write(pipe_ends[1], &changes, sizeof changes);
    std::fflush(stderr);
    _exit(code);
  }
  close(pipe_ends[1]);
  if (after_us != 0) {
    usleep(after_us);
    kill(pid, SIGKILL);
  }
  Ending ending;
  int status = 0;
  waitpid(pid, &status, 0);
  if (read(pipe_ends[0], &ending.changes, sizeof ending.changes) !=
      sizeof ending.changes)
    ending.changes = 0;
  close(pipe_ends[0]);
  ending.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  if (WIFEXITED(status)) ending.code = WEXITSTATUS(status);
  return ending;
}

// What the next program does first: laidb's look at the plan of each file,
// then an engine open of each (alone, for writing) and its close.
void NextProgram(const std::vector<std::string>& files) {
  testing::internal::CaptureStderr();
  {
    laidb::Session session;
    laidb::RecoverWork(files);
    for (const std::string& name : files) {
      if (!FileExists(name)) continue;
      const std::vector<uint8_t> head = ReadFileBytes(name);
      if (!head.empty() && head[0] == 0x14) continue;  // an index: below
      OpenDataPack data{};
      data.filename = name.c_str();
      data.mode = OPEN_READ_WRITE | SHARE_DENY_ALL;
      if (Call(data, OP_OPEN_DATA) != 0) continue;
      for (const std::string& other : files) {
        const std::vector<uint8_t> b = ReadFileBytes(other);
        if (b.empty() || b[0] != 0x14) continue;
        OpenIndexPack index{};
        index.filename = other.c_str();
        index.mode = OPEN_READ_WRITE | SHARE_DENY_ALL;
        index.datahandle = data.handle;
        if (Call(index, OP_OPEN_INDEX) == 0)
          (void)OnHandle(OP_CLOSE_INDEX, index.handle);
      }
      (void)OnHandle(OP_CLOSE_DATA, data.handle);
      break;
    }
  }
  StopEngine();
  testing::internal::GetCapturedStderr();
}

struct Scenario {
  const char* name;
  std::vector<std::string> files;  // the files the command names
  std::function<int()> command;
};

class LaidbKillTest : public EngineTest {
 protected:
  // 300 records (every third deleted) and two indexes over them, one
  // unique on the number, one with duplicates on the name.
  Folder MakeFiles() {
    const std::vector<FieldDescriptor> fields = {Field("NUMBER", 'N', 6),
                                                 Field("NAME", 'C', 12)};
    EXPECT_EQ(CreateDataFile("T.DBF", fields), 0);
    uint16_t data = 0, by_number = 0, by_name = 0;
    EXPECT_EQ(OpenDataFile("T.DBF", &data), 0);
    EXPECT_EQ(
        CreateIndexFile("T1.IX", "NUMBER", data, KEY_UNIQUE | KEY_CHARACTER),
        0);
    EXPECT_EQ(CreateIndexFile("T2.IX", "UPPER(NAME)", data, KEY_CHARACTER), 0);
    EXPECT_EQ(OpenIndexFile("T1.IX", data, &by_number), 0);
    EXPECT_EQ(OpenIndexFile("T2.IX", data, &by_name), 0);
    char record[32];
    uint8_t key1[64], key2[64];
    AccessPack second{};
    second.handle = by_name;
    second.recbuffer = record;
    second.keybuffer = key2;
    AccessPack first{};
    first.handle = by_number;
    first.recbuffer = record;
    first.keybuffer = key1;
    first.nextpack = &second;
    for (int i = 1; i <= 300; ++i) {
      std::snprintf(record, sizeof record, " %6d%-12s", (i * 7919) % 1000000,
                    i % 5 == 0 ? "same" : ("name" + std::to_string(i)).c_str());
      EXPECT_EQ(Call(first, OP_INSERT), 0);
    }
    AccessPack remove{};
    remove.handle = data;
    for (uint32_t n = 3; n <= 300; n += 3) {
      remove.recno = n;
      EXPECT_EQ(Call(remove, OP_DELETE_RECORD), 0);
    }
    StopEngine();
    fs::create_directory("tmp");
    WriteFileBytes(
        "ROWS.CSV",
        Bytes{'N',  'U', 'M', 'B', 'E',  'R',  ',', 'N', 'A', 'M',  'E', '\r',
              '\n', '7', ',', 'x', '\r', '\n', '8', ',', 'y', '\r', '\n'});
    return Files();
  }

  // Runs the scenario undisturbed, then killed at every change point (a
  // sample of them in the short run) and at random instants; the folder
  // after each kill and the next program must be the start or the end.
  void RunScenario(const Scenario& s) {
    const Folder start = Files();
    const Ending clean = RunChild(s.command, 0, 0);
    ASSERT_FALSE(clean.killed) << s.name;
    ASSERT_EQ(clean.code, 0) << s.name;
    const Folder end = Files();
    ASSERT_GT(clean.changes, 0u);
    ASSERT_NE(end, start) << s.name;
    PutFiles(start);
    const uint32_t step = Full() ? 1 : std::max(1u, clean.changes / 12);
    uint32_t kills = 0, bad = 0;
    std::string first_fault;
    auto judge = [&](const std::string& what) {
      NextProgram(s.files);
      const Folder after = Files();
      if (after != start && after != end) {
        ++bad;
        if (first_fault.empty()) {
          first_fault = what + ":";
          for (const auto& [name, bytes] : after) {
            const bool as_start = start.count(name) && start.at(name) == bytes;
            const bool as_end = end.count(name) && end.at(name) == bytes;
            if (!as_start || !as_end)
              first_fault += " " + name +
                             (as_start ? "(start)"
                              : as_end ? "(end)"
                                       : "(neither)");
          }
        }
      }
      PutFiles(start);
    };
    for (uint32_t point = 1; point <= clean.changes; point += step) {
      const Ending e = RunChild(s.command, point, 0);
      ++kills;
      judge("killed before change " + std::to_string(point));
      EXPECT_TRUE(e.killed) << s.name << ": not killed before change " << point
                            << " (exit " << e.code << ")";
    }
    // The last change point too: the one just before the work is done.
    (void)RunChild(s.command, clean.changes, 0);
    judge("killed before the last change");
    const auto began = std::chrono::steady_clock::now();
    (void)RunChild(s.command, 0, 0);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - began)
                          .count();
    PutFiles(start);
    std::mt19937 random(12345);
    const uint32_t randoms = Full() ? 1000 : 8;
    uint32_t landed = 0;  // random kills that found the child at work
    for (uint32_t i = 0; i < randoms; ++i) {
      const uint32_t after =
          1 + static_cast<uint32_t>(random() % std::max<int64_t>(span, 2));
      landed += RunChild(s.command, 0, after).killed ? 1 : 0;
      judge("killed after " + std::to_string(after) + " us");
    }
    std::printf(
        "crash laidb %s: %u change points (%u killed at), %u random kills "
        "(%u inside the work): %u half-done\n",
        s.name, clean.changes, kills + 1, randoms, landed, bad);
    EXPECT_EQ(bad, 0u) << s.name << ": " << first_fault;
  }
};

using laidb::Args;

TEST_F(LaidbKillTest, PackWithIndexesLeavesTheOldFilesOrThePackedOnes) {
  MakeFiles();
  RunScenario({"pack", {"T.DBF", "T1.IX", "T2.IX"}, [] {
                 return laidb::Pack({"T.DBF", "T1.IX", "T2.IX"});
               }});
}

TEST_F(LaidbKillTest, ReindexLeavesTheOldIndexesOrTheRebuiltOnes) {
  MakeFiles();
  RunScenario({"reindex", {"T.DBF", "T1.IX", "T2.IX"}, [] {
                 return laidb::Reindex({"T.DBF", "T1.IX", "T2.IX"});
               }});
  // laidb's own build, the engine's rebuild refused by a small budget.
  RunScenario({"reindex by laidb's own build", {"T.DBF", "T1.IX", "T2.IX"}, [] {
                 dos::seams::SetLargestFree(16384);
                 return laidb::Reindex({"T.DBF", "T1.IX", "T2.IX"});
               }});
}

TEST_F(LaidbKillTest, IndexLeavesNoIndexOrTheWholeOne) {
  MakeFiles();
  RunScenario({"index", {"T.DBF", "T3.IX"}, [] {
                 return laidb::MakeIndex(
                     {"T.DBF", "T3.IX", "--key", "NAME+NUMBER", "--unique"});
               }});
}

TEST_F(LaidbKillTest, ImportAndCreateLeaveTheOldFileOrTheNewOne) {
  MakeFiles();
  RunScenario({"import", {"T.DBF", "ROWS.CSV"}, [] {
                 return laidb::Import({"T.DBF", "ROWS.CSV"});
               }});
  RunScenario({"create", {"NEW.DBF"}, [] {
                 return laidb::Create({"NEW.DBF", "--fields", "A C 3, B N 4",
                                       "--encoding", "cp850"});
               }});
}

}  // namespace
