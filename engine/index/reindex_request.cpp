// reindex_request.cpp - request 67 over a chain, the preparation and the
// finish of one rebuild, and what a failed rebuild leaves behind
// (reindex.h).
#include <cstring>

#include "engine/core/engine_call.h"
#include "engine/core/file_services.h"
#include "engine/core/memory_blocks.h"
#include "engine/core/request_handlers.h"
#include "engine/index/btree.h"
#include "engine/index/index_format.h"
#include "engine/index/index_journal.h"
#include "engine/index/keys.h"
#include "engine/index/reindex.h"

namespace engine {
namespace {

// The largest tier the rebuild may choose: a built-in setting.
constexpr uint32_t kTierLimit = 0;

constexpr RebuildTier kTiers[] = {
    {16384, 8192, 8192, 32},
    {32768, 16384, 16384, 64},
    {65520, 32760, 32768, 127},
};

// The length of the name within the directory: eight digits and ".TMP".
constexpr size_t kUniqueNameRoom = 13;

const RebuildTier& ChooseTier(uint32_t largest_free) {
  uint32_t tier = largest_free / 65536;
  if (tier > kTierLimit) tier = kTierLimit;
  if (tier > 2) tier = 2;
  return kTiers[tier];
}

// The directory of TMP (a backslash appended when missing), or the current
// directory, followed by eight hexadecimal digits of the index file's
// identity: the same name for every rebuild of this index, so that a file a
// killed rebuild left there is taken again (and emptied) instead of staying
// for good. The whole name must leave the file services able to open and
// delete it, so a directory too long for that is refused with 3, as the file
// services refuse such a name.
[[nodiscard]] Status TempFileName(const IndexState& index, char* name) {
  const char* value = nullptr;
  size_t length = 0;
  if (!TempDirectory(&value, &length)) {
    value = ".\\";
    length = 2;
  }
  const bool add_separator = length == 0 || value[length - 1] != '\\';
  const size_t directory = length + (add_separator ? 1 : 0);
  if (directory + kUniqueNameRoom > kMaxFileName) return ERR_PATH_NOT_FOUND;
  std::memcpy(name, value, length);
  if (add_separator) name[length] = '\\';
  uint32_t identity = 0;
  const Status status = FileIdentity(index.handle, &identity);
  if (status != kOk) return status;
  for (size_t i = 0; i < 8; ++i)
    name[directory + i] = "0123456789ABCDEF"[(identity >> (28 - 4 * i)) & 0xF];
  std::memcpy(name + directory + 8, ".TMP", 5);
  return kOk;
}

[[nodiscard]] Status CreateTempFile(RebuildRun& run) {
  Status status = TempFileName(*run.index, run.temp_name);
  if (status == kOk) status = FileCreateNew(run.temp_name);
  run.temp_reused = status == ERR_FILE_EXISTS;
  if (status != kOk && !run.temp_reused) return status;
  run.temp_created = true;
  return kOk;
}

// Makes the header describe the tree whose root is root (0: none) with
// count keys, an empty free list and next block root + 1; drops the
// buffered node; marks the position as belonging to the old tree; cuts the
// file after the root and writes the header.
Status InstallTree(IndexState& index, uint16_t root, uint32_t count) {
  ix::SetRoot(index.header, root);
  ix::SetKeyCount(index.header, count & ix::kMaxKeyCount);
  ix::SetFreeHead(index.header, 0);
  ix::SetNextBlock(index.header, static_cast<uint16_t>(root + 1));
  index.header_changed = 1;
  index.buffered_node = 0;
  index.path_stale = 1;
  const Status status =
      FileWriteAt(index.handle, (root + 1u) * ix::kBlockSize, nullptr, 0);
  if (status != kOk) return status;
  return FlushIndexHeader(index);
}

// A rebuild that failed after it overwrote blocks of the index: the old
// tree comes back from the journal; when it cannot (or crash safety is off)
// the index is left empty and consistent, with no position. Failures here
// are not reported; the header image stays marked changed, so a later flush
// or close writes it again.
void LeaveOldTreeOrEmpty(RebuildRun& run) {
  if (run.index->journal.live && RollBackChange(*run.index) == kOk) return;
  TreeReset(*run.index);
  (void)InstallTree(*run.index, 0, 0);
}

[[nodiscard]] Status RebuildOne(uint16_t handle) {
  RebuildRun run{};
  Status status = PrepareRebuild(handle, run);
  if (status == kOk && run.records != 0) {
    status = BuildRuns(run);
    if (status == kOk) status = MergeToLeaves(run);
    if (status == kOk) status = BuildUpperLevels(run);
  }
  if (run.temp_created) (void)FileDelete(run.temp_name);
  if (status != kOk) {
    if (run.index_written) LeaveOldTreeOrEmpty(run);
    return status;
  }
  return FinishRebuild(run);
}

}  // namespace

Status PrepareRebuild(uint16_t handle, RebuildRun& run) {
  Status status = LookupIndex(handle, &run.index);
  if (status != kOk) return status;
  status = LookupDataFile(run.index->data_handle, &run.data);
  if (status != kOk) return status;
  const uint8_t* header = run.index->header;
  // The data file may have been reloaded or reopened with shorter records
  // since the index was opened: every key must still lie inside a record.
  status = CheckKeyDefinition(header, RecordLength(*run.data));
  if (status != kOk) return status;
  // A change of the index still under way in its journal ends first: the
  // rebuild overwrites blocks the journal would otherwise put back.
  status = CommitJournal(*run.index);
  if (status != kOk) return status;
  run.records = RecordCount(*run.data);
  run.key_length = ix::KeyLength(header);
  run.item_size = run.key_length + 3;
  run.keys_per_node = ix::KeysPerNode(header);
  if (run.records == 0) return kOk;
  const uint32_t largest = LargestFreeBlock();
  if (largest < kRebuildMinimumMemory) return ERR_NOT_ENOUGH_MEMORY;
  run.tier = ChooseTier(largest);
  return CreateTempFile(run);
}

Status EnterOverwrite(RebuildRun& run) {
  if (run.index_written) return kOk;
  const uint16_t handle = run.index->handle;
  uint32_t position = 0;
  Status status = FileSeek(handle, SEEK_FROM_CURRENT, 0, &position);
  if (status == kOk) status = JournalWholeTree(*run.index);
  if (status != kOk) return status;
  run.index_written = true;
  return FileSeek(handle, SEEK_FROM_START, static_cast<int32_t>(position),
                  &position);
}

void RemoveDeadRebuildFile(const IndexState& index) {
  char name[kMaxFileName + 1];
  if (TempFileName(index, name) == kOk) (void)FileDelete(name);
}

Status FinishRebuild(RebuildRun& run) {
  // The new tree names every record: the count on disk covers them first.
  const Status status = SyncRecordCount(*run.data);
  if (status != kOk) return status;
  return InstallTree(*run.index, run.root, run.records);
}

uint16_t RequestReindex(void* pack) {
  uint16_t position = 0;
  for (auto* p = static_cast<AccessPack*>(pack); p != nullptr;
       p = p->nextpack) {
    ++position;
    p->stat = 0;
    const Status status = RebuildOne(p->handle);
    if (status != kOk) {
      p->stat = status;
      return position;
    }
  }
  return 0;
}

}  // namespace engine
