// rebuild.cpp - the reindex, pack and index commands.
//
// Each builds its result beside the files it replaces (work_files.h) and
// puts it in place only when every part of it is whole, so a refused or
// failed command leaves the files as they were, and a killed one is
// finished or undone by the next laidb command on the data file:
//  - reindex: an empty twin of each index (request 26), filled;
//  - pack with indexes: a copy of the data file (request 5), packed
//    (request 36), and each index's twin filled from the packed copy, so
//    that the data file is not touched before every index is known to fit
//    the new numbering;
//  - index: a new index (request 20), filled.
// An index is filled by the engine's rebuild (request 67); when that
// refuses for its memory budget, by laidb's own build (index_build.h), up
// to the index file's limit of 65,535 blocks. A pack without indexes is
// request 36 on the file itself.
#include <cstdio>
#include <memory>

#include "tools/laidb/commands.h"
#include "tools/laidb/data_check.h"
#include "tools/laidb/file_headers.h"
#include "tools/laidb/index_build.h"
#include "tools/laidb/key_problems.h"
#include "tools/laidb/progress.h"
#include "tools/laidb/work_files.h"

namespace laidb {
namespace {

constexpr uint16_t kAlone = OPEN_READ_WRITE | SHARE_DENY_ALL;

using Indexes = std::vector<std::unique_ptr<IndexFile>>;

// Fills the empty index file work, over data, and closes it; shown is the
// name the user knows it by. Prints the outcome.
bool FillIndex(DataFile& data, const std::string& work,
               const std::string& shown) {
  IndexHeader header{};
  {
    RawFile raw;
    if (!raw.Open(work) || !ReadIndexHeader(raw, work, &header)) return false;
  }
  IndexFile index;
  if (!index.Open(work, data, kAlone)) return false;
  uint8_t key[64];
  std::vector<uint8_t> record(data.report().reclength);
  AccessPack rebuild{};
  rebuild.func = OP_REINDEX;
  rebuild.handle = index.handle();
  rebuild.recbuffer = record.data();
  rebuild.keybuffer = key;
  uint32_t keys = 0;
  {
    Progress progress("rebuilding " + shown);
    StatIndexPack report{};
    if (EngineCall(&rebuild) == 0) {
      if (!index.Report(&report)) return false;
      keys = report.keycount;
    } else if (rebuild.stat == ERR_KEY_EXISTS) {
      return Complain(
          shown, "cannot be rebuilt: " + std::string(header.flags & KEY_UNIQUE
                                                         ? kSameKeyUnique
                                                         : kSameKeyTooOften));
    } else if (rebuild.stat != ERR_NOT_ENOUGH_MEMORY) {
      return Complain(shown, "cannot be rebuilt: " + StatusText(rebuild.stat));
    } else if (!BuildIndex(data, index, header, shown, &progress, &keys)) {
      return false;
    }
  }
  if (index.handle() != 0xFFFF && !index.Close()) return false;
  std::printf("%s: rebuilt: %s\n", shown.c_str(),
              Counted(keys, "key", "keys").c_str());
  return true;
}

// Makes work an empty twin of index (request 26), and refuses an index
// whose header is not the one its own definition gives (a damaged header
// is not mended by a rebuild but left for laidb check).
bool MakeTwin(const IndexFile& index, const std::string& work) {
  CopyIndexPack copy{};
  copy.func = OP_COPY_INDEX_HEADER;
  copy.handle = index.handle();
  copy.filename = work.c_str();
  if (EngineCall(&copy) != 0)
    return Complain(index.name(),
                    "cannot be rebuilt: " + StatusText(copy.stat));
  StatIndexPack report{};
  RawFile twin_file;
  IndexHeader twin{};
  if (!index.Report(&report) || !twin_file.Open(work) ||
      !ReadIndexHeader(twin_file, work, &twin))
    return false;
  if (report.keylength != twin.key_length || report.keyflags != twin.flags)
    return Complain(index.name(),
                    "damaged, left as it is: its header does not match its "
                    "own key expression (laidb check tells more)");
  return true;
}

bool OpenIndexes(const std::vector<std::string>& names, const DataFile& data,
                 Indexes* indexes) {
  for (const std::string& name : names) {
    if (!IsAnIndexFile(name)) return false;
    indexes->push_back(std::make_unique<IndexFile>());
    if (!indexes->back()->Open(name, data, kAlone)) return false;
  }
  return true;
}

// The data file, checked and opened alone, and the indexes named after it;
// false (with the fault told) before anything is written.
bool OpenFiles(const Parsed& parsed, DataFile* data, Indexes* indexes) {
  return RecoverWork(parsed.files) && NamedOnce(parsed.files) &&
         DataFileIsSound(parsed.files[0]) &&
         data->Open(parsed.files[0], kAlone) &&
         OpenIndexes({parsed.files.begin() + 1, parsed.files.end()}, *data,
                     indexes);
}

std::vector<WorkFiles::Target> Replacing(
    const std::vector<std::string>& names) {
  std::vector<WorkFiles::Target> targets;
  for (const std::string& n : names)
    targets.push_back({n, WorkFiles::Use::kReplace});
  return targets;
}

bool CloseAll(DataFile& data, Indexes& indexes) {
  bool closed = true;
  for (auto& index : indexes) closed = index->Close() && closed;
  return data.Close() && closed;
}

// Reads the packed file's count again and says what the pack did.
bool PrintPacked(DataFile& file, const std::string& shown, uint32_t before) {
  if (!file.Reread()) return false;
  const uint32_t after = file.report().reccount;
  std::printf(
      "%s: packed: %s, %s removed\n", shown.c_str(),
      Counted(after, "record", "records").c_str(),
      Counted(before - after, "deleted record", "deleted records").c_str());
  return true;
}

bool PackRequest(const DataFile& file, const std::string& shown) {
  HandlePack pack{};
  pack.func = OP_PACK_RECORDS;
  pack.handle = file.handle();
  Progress progress("packing " + shown);
  if (EngineCall(&pack) != 0)
    return Complain(shown, "cannot be packed: " + StatusText(pack.stat));
  return true;
}

}  // namespace

int Reindex(const Args& args) {
  Parsed parsed;
  if (!ParseArgs(args, {}, {}, 2, &parsed)) return kUsage;
  WorkFiles work;
  DataFile data;
  Indexes indexes;
  if (!OpenFiles(parsed, &data, &indexes) ||
      !work.Begin(parsed.files[0],
                  Replacing({parsed.files.begin() + 1, parsed.files.end()})))
    return kFailure;
  for (size_t i = 0; i < indexes.size(); ++i)
    if (!MakeTwin(*indexes[i], work.Work(i)) ||
        !FillIndex(data, work.Work(i), indexes[i]->name()))
      return kFailure;
  return CloseAll(data, indexes) && work.Commit() ? kSuccess : kFailure;
}

int Pack(const Args& args) {
  Parsed parsed;
  if (!ParseArgs(args, {}, {}, 1, &parsed)) return kUsage;
  WorkFiles work;
  DataFile data;
  Indexes indexes;
  if (!OpenFiles(parsed, &data, &indexes)) return kFailure;
  const std::string& name = parsed.files[0];
  const uint32_t before = data.report().reccount;
  if (indexes.empty())
    return PackRequest(data, name) && PrintPacked(data, name, before) &&
                   data.Close()
               ? kSuccess
               : kFailure;
  if (!work.Begin(name, Replacing(parsed.files))) return kFailure;
  BackupPack backup{};
  backup.func = OP_BACKUP_FILE;
  backup.handle = data.handle();
  backup.filename = work.Work(0).c_str();
  if (EngineCall(&backup) != 0) {
    Complain(name, "cannot be copied to " + work.Work(0) + ": " +
                       StatusText(backup.stat));
    return kFailure;
  }
  DataFile packed;
  if (!packed.Open(work.Work(0), kAlone) || !PackRequest(packed, name) ||
      !PrintPacked(packed, name, before))
    return kFailure;
  for (size_t i = 0; i < indexes.size(); ++i)
    if (!MakeTwin(*indexes[i], work.Work(i + 1)) ||
        !FillIndex(packed, work.Work(i + 1), indexes[i]->name()))
      return kFailure;
  return packed.Close() && CloseAll(data, indexes) && work.Commit() ? kSuccess
                                                                    : kFailure;
}

int MakeIndex(const Args& args) {
  Parsed parsed;
  if (!ParseArgs(args, {"unique", "collated", "short", "long", "signed"},
                 {"key"}, 2, &parsed) ||
      parsed.files.size() != 2)
    return kUsage;
  const auto key = parsed.values.find("key");
  if (key == parsed.values.end()) {
    std::fprintf(stderr, "laidb: index needs --key EXPRESSION\n");
    return kUsage;
  }
  const bool is_short = parsed.switches.count("short") > 0;
  const bool is_long = parsed.switches.count("long") > 0;
  const bool collated = parsed.switches.count("collated") > 0;
  const bool is_signed = parsed.switches.count("signed") > 0;
  if ((is_short && is_long) || (collated && (is_short || is_long)) ||
      (is_signed && !is_short && !is_long)) {
    std::fprintf(stderr,
                 "laidb: one key kind: character (the default, --collated "
                 "for the machine's collating order), --short or --long "
                 "(integers, --signed for signed ones)\n");
    return kUsage;
  }
  uint16_t flags = is_short  ? KEY_SHORT_INT
                   : is_long ? KEY_LONG_INT
                             : KEY_CHARACTER;
  if (is_signed) flags |= KEY_SIGNED;
  if (parsed.switches.count("unique")) flags |= KEY_UNIQUE;
  const std::string& data_name = parsed.files[0];
  const std::string& index_name = parsed.files[1];
  WorkFiles work;
  DataFile data;
  if (!RecoverWork(parsed.files) || !NamedOnce(parsed.files) ||
      !DataFileIsSound(data_name) ||
      !data.Open(data_name, OPEN_READ | SHARE_DENY_WRITE) ||
      !work.Begin(data_name, {{index_name, WorkFiles::Use::kNew}}))
    return kFailure;
  CreateIndexPack create{};
  create.func = OP_CREATE_INDEX;
  create.filename = work.Work(0).c_str();
  create.keyexpression = key->second.c_str();
  create.datahandle = data.handle();
  create.keyflags = flags;
  create.codepage = collated ? 0xFFFF : 0;
  create.countrycode = collated ? 0xFFFF : 0;
  if (EngineCall(&create) != 0) {
    Complain(index_name,
             "cannot be made: " +
                 KeyProblem(key->second, flags, data.fields(), create.stat));
    return kFailure;
  }
  return FillIndex(data, work.Work(0), index_name) && data.Close() &&
                 work.Commit()
             ? kSuccess
             : kFailure;
}

}  // namespace laidb
