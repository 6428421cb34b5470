// info_check.cpp - the info and check commands: what a file's header says,
// and whether the file keeps its format's rules.
#include <cstdio>

#include "engine/core/engine_check.h"
#include "tools/laidb/code_pages.h"
#include "tools/laidb/commands.h"
#include "tools/laidb/data_check.h"
#include "tools/laidb/file_headers.h"
#include "tools/laidb/index_judge.h"
#include "tools/laidb/work_files.h"

namespace laidb {
namespace {

// Describes, checks and repairs data and index files for three commands. Info and Check first ask
// IsIndexFile for the kind of each file; an index then goes to EngineCheckIndex and a data file to
// OpenAndCheckData, and the outcome is printed. Check goes further and compares each sound index
// with a data file from the same command line, through JudgeIndexAgainstData. Repair takes a
// single data file and leaves the mending to the engine's exclusive open for writing, telling what
// happened from the file's size before and after.
void PrintDataInfo(const std::string& name, const DataFile& data,
                   const DataHeader& h, const DataCheck& check, uint32_t size) {
  const StatDataPack& r = data.report();
  const CodePage* page = CodePageOfDriver(h.driver);
  std::printf("%s: data file\n", name.c_str());
  std::printf("  identification byte  0x%02X\n", h.id);
  // The year is counted from 1900, so 95 prints as 1995; a date of three zeros is shown as never.
  if (r.year == 0 && r.month == 0 && r.day == 0)
    std::printf("  last update          never\n");
  else
    std::printf("  last update          %04u-%02u-%02u\n", 1900u + r.year,
                r.month, r.day);
  std::printf("  language driver      0x%02X%s%s\n", h.driver,
              page ? " = " : "", page ? page->name : "");
  std::printf("  records              %u (%u deleted)\n", r.reccount,
              check.deleted);
  std::printf("  header length        %u\n", h.header_length);
  std::printf("  record length        %u\n", r.reclength);
  // The order of the cases matters: a marker settles it first, then a file that ends exactly with
  // its records, and only then are leftover bytes considered.
  std::printf("  file length          %u: records end at %llu, %s\n", size,
              static_cast<unsigned long long>(check.records_end),
              check.marker                ? "end-of-file marker present"
              : check.records_end == size ? "no end-of-file marker"
              : check.left != 0           ? "then bytes a stopped program left"
                                          : "no end-of-file marker there");
  std::printf("  fields               %u\n", r.fieldcount);
  std::printf("      #  name        type  length  decimals  offset\n");
  // Offsets start at 1 because byte 0 of a record is its deletion mark. Fields of 30, 6 and 4
  // bytes are listed at 1, 31 and 37.
  uint32_t offset = 1;
  for (size_t i = 0; i < data.fields().size(); ++i) {
    const FieldDescriptor& f = data.fields()[i];
    std::printf("  %5zu  %-10s  %c     %6u  %8u  %6u\n", i + 1,
                FieldName(f).c_str(),
                f.type >= 0x20 && f.type < 0x7F ? f.type : '?', f.length,
                f.decimals, offset);
    offset += f.length;
  }
}

void PrintIndexInfo(const std::string& name, const IndexHeader& h,
                    uint32_t size, uint16_t status,
                    const EngineCheckReport& report) {
  std::printf("%s: index file\n", name.c_str());
  std::printf("  key expression       %s\n", h.expression.c_str());
  std::printf("  key flags            0x%04X %s\n", h.flags,
              KeyFlagNames(h.flags).c_str());
  std::printf("  key length           %u (%u keys per node, %u key parts)\n",
              h.key_length, h.keys_per_node, h.parts);
  if (h.collate_size != 0)
    std::printf("  collate table        code page %u, country %u\n",
                h.code_page, h.country);
  else
    std::printf("  collate table        none\n");
  std::printf("  keys                 %u\n", h.keys);
  std::printf("  root block           %u\n", h.root);
  // The division rounds down, so a partial block at the end shows up only in the byte count.
  std::printf("  blocks               %u in use of %u in the file (%u bytes)\n",
              h.next_block, size / kIndexBlock, size);
  // The tree's figures come from the engine's check and are printed only when it succeeded; the
  // lines above need just the header.
  if (status == 0)
    std::printf("  tree                 %u levels, %u nodes, %u free blocks\n",
                report.levels, report.nodes, report.freeblocks);
}

// One file of the info command; false when it could not be read.
bool InfoOne(const std::string& name) {
  bool index = false;
  if (!IsIndexFile(name, &index)) return false;
  RawFile raw;
  if (index) {
    IndexHeader header{};
    if (!raw.Open(name) || !ReadIndexHeader(raw, name, &header)) return false;
    EngineCheckReport report{};
    const uint16_t status = EngineCheckIndex(name.c_str(), &report);
    // ERR_DATA_ERROR is let through so that a damaged index still has its header printed before
    // the damage is reported. With any other status nothing is printed about the header.
    if (status != 0 && status != ERR_DATA_ERROR)
      return Complain(name, StatusText(status));
    PrintIndexInfo(name, header, raw.size(), status, report);
    if (status != 0)
      return Complain(name, "damaged at block " + std::to_string(report.block) +
                                ": " + report.fault);
    return true;
  }
  DataFile data;
  DataHeader header{};
  DataCheck check{};
  const Verdict verdict = OpenAndCheckData(name, &data, &raw, &header, &check);
  if (verdict == Verdict::kUnreadable) return false;
  // PrintDataInfo reads the report and fields of the open file, so a damaged file without an
  // engine handle gets only the complaint below.
  if (data.handle() != 0xFFFF)
    PrintDataInfo(name, data, header, check, raw.size());
  return verdict == Verdict::kSound ||
         Complain(name, "damaged: " + check.fault);
}

// One file of the check command, of the kind told, its line on standard
// output.
Verdict CheckOne(const std::string& name, bool index) {
  if (index) {
    EngineCheckReport r{};
    const uint16_t status = EngineCheckIndex(name.c_str(), &r);
    if (status == 0) {
      std::printf("%s: sound: %s, %s, %s, %s, %u leftover\n", name.c_str(),
                  Counted(r.keys, "key", "keys").c_str(),
                  Counted(r.nodes, "node", "nodes").c_str(),
                  Counted(r.levels, "level", "levels").c_str(),
                  Counted(r.freeblocks, "free block", "free blocks").c_str(),
                  r.leftovers);
      return Verdict::kSound;
    }
    // Damage is claimed only when the engine also names a fault. A data error without text, like
    // any other status, counts as a file that cannot be checked.
    if (status == ERR_DATA_ERROR && r.fault[0] != 0) {
      std::printf("%s: damaged at block %u: %s\n", name.c_str(), r.block,
                  r.fault);
      return Verdict::kDamaged;
    }
    Complain(name, "cannot be checked: " + StatusText(status));
    return Verdict::kUnreadable;
  }
  DataFile data;
  RawFile raw;
  DataHeader header{};
  DataCheck check{};
  const Verdict verdict = OpenAndCheckData(name, &data, &raw, &header, &check);
  if (verdict == Verdict::kUnreadable) return verdict;
  if (verdict == Verdict::kDamaged) {
    std::printf("%s: damaged: %s\n", name.c_str(), check.fault.c_str());
    return Verdict::kDamaged;
  }
  // Leftover bytes are told to the user but count as sound, so they do not change the exit code of
  // Check.
  if (check.left != 0) {
    std::printf(
        "%s: left by a program that stopped: %s, then %s after them and no "
        "end-of-file marker; repaired by the next write open (laidb repair "
        "%s repairs it now)\n",
        name.c_str(), Counted(header.count, "record", "records").c_str(),
        Counted(check.left, "byte", "bytes").c_str(), name.c_str());
    return Verdict::kSound;
  }
  std::printf("%s: sound: %s (%u deleted) of %s, %s%s\n", name.c_str(),
              Counted(header.count, "record", "records").c_str(), check.deleted,
              Counted(header.record_length, "byte", "bytes").c_str(),
              Counted(data.fields().size(), "field", "fields").c_str(),
              check.marker ? "" : ", no end-of-file marker");
  return Verdict::kSound;
}

}  // namespace

int Repair(const Args& args) {
  Parsed parsed;
  if (!ParseArgs(args, {}, {}, 1, &parsed) || parsed.files.size() != 1)
    return kUsage;
  const std::string& name = parsed.files[0];
  // Recovery of earlier work comes first, so the soundness check sees its outcome; a file that
  // fails that check is not opened for writing.
  if (!RecoverWork(parsed.files) || !DataFileIsSound(name)) return kFailure;
  uint32_t before = 0;
  {
    // The inner scope ends this RawFile before the open below, which needs the file to itself.
    RawFile raw;
    if (!raw.Open(name)) return kFailure;
    before = raw.size();
  }
  // The engine's open for writing that has the file alone repairs it.
  DataFile data;
  // Close is part of the condition, so the size is read again only after the engine has finished
  // with the file.
  if (!data.Open(name, OPEN_READ_WRITE | SHARE_DENY_ALL) || !data.Close())
    return kFailure;
  RawFile raw;
  if (!raw.Open(name)) return kFailure;
  // The 1 added to the difference stands for the marker written. If records end at 1000 and 40
  // bytes follow, the size goes from 1040 to 1001, and 1040 - 1001 + 1 gives the 40 bytes cut.
  if (raw.size() == before)
    std::printf("%s: nothing to repair\n", name.c_str());
  else
    std::printf(
        "%s: repaired: %s cut after the last record, end-of-file "
        "marker written\n",
        name.c_str(),
        Counted(before - raw.size() + 1, "byte", "bytes").c_str());
  return kSuccess;
}

int Info(const Args& args) {
  Parsed parsed;
  if (!ParseArgs(args, {}, {}, 1, &parsed)) return kUsage;
  int result = kSuccess;
  // A failing file does not stop the loop; the others are still described, and the failure is kept
  // in the result.
  for (const std::string& name : parsed.files)
    if (!InfoOne(name)) result = kFailure;
  return result;
}

// Returns 0 when every file is sound, 1 when the worst is damaged or out of date, and 2 when a
// file could not be read or judged, or the command could not start.
int Check(const Args& args) {
  Parsed parsed;
  if (!ParseArgs(args, {}, {}, 1, &parsed)) return 2;
  if (!RecoverWork(parsed.files)) return 2;
  // Each index is judged against the data file named last before it, or
  // else the first one named after it.
  std::vector<bool> is_index(parsed.files.size(), false);
  std::vector<bool> readable(parsed.files.size(), false);
  // All files are sorted by kind before the first is checked, because an index may have to be
  // judged against a data file named after it.
  for (size_t i = 0; i < parsed.files.size(); ++i) {
    bool index = false;
    readable[i] = IsIndexFile(parsed.files[i], &index);
    is_index[i] = readable[i] && index;
  }
  int result = 0;
  for (size_t i = 0; i < parsed.files.size(); ++i) {
    const std::string& name = parsed.files[i];
    Verdict v =
        readable[i] ? CheckOne(name, is_index[i]) : Verdict::kUnreadable;
    const std::string* data = nullptr;
    // An earlier data file replaces the choice each time, a later one is taken only while there is
    // none. For A.DBF X.IX B.DBF the choice is A.DBF; for A.DBF B.DBF X.IX it is B.DBF; for X.IX
    // A.DBF B.DBF it is A.DBF.
    for (size_t k = 0; is_index[i] && k < parsed.files.size(); ++k)
      if (readable[k] && !is_index[k] && (k < i || data == nullptr))
        data = &parsed.files[k];
    // Only an index whose own structure is sound is walked against the data; otherwise its first
    // verdict stands.
    if (v == Verdict::kSound && is_index[i] && data != nullptr) {
      const Judgement j = JudgeIndexAgainstData(name, *data);
      if (j.status != 0) {
        Complain(name, "cannot be judged against " + *data + ": " +
                           StatusText(j.status));
        v = Verdict::kUnreadable;
      } else if (!j.fault.empty()) {
        // Being out of date has the same exit code as damage, though the index keeps its format's
        // rules.
        std::printf("%s: out of date against %s: %s\n", name.c_str(),
                    data->c_str(), j.fault.c_str());
        v = Verdict::kDamaged;
      }
    }
    // 2 outranks 1 in whatever order the files come: it overwrites an earlier 1, and later damage
    // does not lower it.
    if (v == Verdict::kUnreadable) result = 2;
    if (v == Verdict::kDamaged && result == 0) result = 1;
  }
  return result;
}

}  // namespace laidb
