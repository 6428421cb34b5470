// rebuild.cpp - the reindex and pack commands: the engine's requests 67
// and 36 over files opened for this program alone, each with a progress
// line on a terminal.
//
// The data file is checked and every file opened before the first request,
// so a damaged, missing or refused file stops the command before anything
// is written.
#include <cstdio>
#include <memory>

#include "tools/laidb/commands.h"
#include "tools/laidb/data_check.h"
#include "tools/laidb/progress.h"

namespace laidb {
namespace {

constexpr uint16_t kAlone = OPEN_READ_WRITE | SHARE_DENY_ALL;

using Indexes = std::vector<std::unique_ptr<IndexFile>>;

bool OpenIndexes(const std::vector<std::string>& names, const DataFile& data,
                 Indexes* indexes) {
  for (const std::string& name : names) {
    indexes->push_back(std::make_unique<IndexFile>());
    if (!indexes->back()->Open(name, data, kAlone)) return false;
  }
  return true;
}

// Request 67 over a chain of one pack per index.
bool RebuildIndexes(const DataFile& data, Indexes& indexes) {
  if (indexes.empty()) return true;
  std::vector<AccessPack> chain(indexes.size());
  std::vector<uint8_t> record(data.report().reclength);
  uint8_t key[64];
  for (size_t i = 0; i < chain.size(); ++i) {
    chain[i] = AccessPack{};
    chain[i].func = OP_REINDEX;
    chain[i].handle = indexes[i]->handle();
    chain[i].recbuffer = record.data();
    chain[i].keybuffer = key;
    chain[i].nextpack = i + 1 < chain.size() ? &chain[i + 1] : nullptr;
  }
  uint16_t failed = 0;
  {
    Progress progress("rebuilding " + std::to_string(indexes.size()) +
                      (indexes.size() == 1 ? " index of " : " indexes of ") +
                      data.name());
    failed = EngineCall(&chain[0]);
  }
  if (failed != 0) {
    const size_t at = failed <= chain.size() ? failed - 1 : 0;
    return Complain(indexes[at]->name(),
                    "cannot be rebuilt: " + StatusText(chain[at].stat));
  }
  for (auto& index : indexes) {
    StatPack stat{};
    stat.index.func = OP_STAT_INDEX;
    stat.index.handle = index->handle();
    if (EngineCall(&stat) != 0)
      return Complain(index->name(), StatusText(stat.header.stat));
    std::printf("%s: rebuilt: %u keys\n", index->name().c_str(),
                stat.index.keycount);
  }
  return true;
}

bool CloseAll(DataFile& data, Indexes& indexes) {
  bool closed = true;
  for (auto& index : indexes) closed = index->Close() && closed;
  return data.Close() && closed;
}

// The data file, checked and opened alone, and the indexes named after it;
// false (with the fault told) before anything is written.
bool OpenFiles(const Parsed& parsed, DataFile* data, Indexes* indexes) {
  return DataFileIsSound(parsed.files[0]) &&
         data->Open(parsed.files[0], kAlone) &&
         OpenIndexes({parsed.files.begin() + 1, parsed.files.end()}, *data,
                     indexes);
}

}  // namespace

int Reindex(const Args& args) {
  Parsed parsed;
  if (!ParseArgs(args, {}, {}, 2, &parsed)) return kUsage;
  DataFile data;
  Indexes indexes;
  if (!OpenFiles(parsed, &data, &indexes)) return kFailure;
  const bool rebuilt = RebuildIndexes(data, indexes);
  return CloseAll(data, indexes) && rebuilt ? kSuccess : kFailure;
}

int Pack(const Args& args) {
  Parsed parsed;
  if (!ParseArgs(args, {}, {}, 1, &parsed)) return kUsage;
  DataFile data;
  Indexes indexes;
  if (!OpenFiles(parsed, &data, &indexes)) return kFailure;
  const uint32_t before = data.report().reccount;
  HandlePack pack{};
  pack.func = OP_PACK_RECORDS;
  pack.handle = data.handle();
  uint16_t status = 0;
  {
    Progress progress("packing " + data.name());
    status = EngineCall(&pack);
  }
  if (status != 0) {
    Complain(data.name(), "cannot be packed: " + StatusText(pack.stat));
    CloseAll(data, indexes);
    return kFailure;
  }
  StatPack stat{};
  stat.data.func = OP_STAT_DATA;
  stat.data.handle = data.handle();
  if (EngineCall(&stat) != 0) {
    Complain(data.name(), StatusText(stat.header.stat));
    CloseAll(data, indexes);
    return kFailure;
  }
  std::printf("%s: packed: %u records, %u deleted records removed\n",
              data.name().c_str(), stat.data.reccount,
              before - stat.data.reccount);
  const bool rebuilt = RebuildIndexes(data, indexes);
  return CloseAll(data, indexes) && rebuilt ? kSuccess : kFailure;
}

}  // namespace laidb
