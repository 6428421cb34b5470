// info_check.cpp - the info and check commands: what a file's header says,
// and whether the file keeps its format's rules.
#include <cstdio>

#include "engine/core/engine_check.h"
#include "tools/laidb/code_pages.h"
#include "tools/laidb/commands.h"
#include "tools/laidb/data_check.h"
#include "tools/laidb/file_headers.h"

namespace laidb {
namespace {

// Carries out the info and check commands. Both ask IsIndexFile which kind a file is, then send an
// index to EngineCheckIndex and a data file to OpenAndCheckData. For a damaged file info still
// prints what the header says, where it can, and then complains; check prints a single verdict
// line instead. Info and Check go on to the next file after a bad one and fold the results into
// one exit status.
void PrintDataInfo(const std::string& name, const DataFile& data,
                   const DataHeader& h, const DataCheck& check, uint32_t size) {
  const StatDataPack& r = data.report();
  // The page may be null when the driver byte names none; the byte is then printed alone.
  const CodePage* page = CodePageOfDriver(h.driver);
  std::printf("%s: data file\n", name.c_str());
  std::printf("  identification byte  0x%02X\n", h.id);
  // Only a date of three zeros means never. Years count from 1900, so 124 is printed as 2024.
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
  // Without a marker, two cases are told apart: the file stops exactly where the records end, or
  // its length differs and something other than the marker was found.
  std::printf("  file length          %u: records end at %llu, %s\n", size,
              static_cast<unsigned long long>(check.records_end),
              check.marker                ? "end-of-file marker present"
              : check.records_end == size ? "no end-of-file marker"
                                          : "no end-of-file marker there");
  std::printf("  fields               %u\n", r.fieldcount);
  std::printf("      #  name        type  length  decimals  offset\n");
  // Offsets start at 1 because byte 0 of a record is its deletion mark. Fields of 6 and 12 bytes
  // get offsets 1 and 7.
  uint32_t offset = 1;
  for (size_t i = 0; i < data.fields().size(); ++i) {
    const FieldDescriptor& f = data.fields()[i];
    // A type byte outside printable ASCII is shown as '?', which keeps control characters off the
    // terminal.
    std::printf("  %5zu  %-10s  %c     %6u  %8u  %6u\n", i + 1,
                FieldName(f).c_str(),
                f.type >= 0x20 && f.type < 0x7F ? f.type : '?', f.length,
                f.decimals, offset);
    offset += f.length;
  }
}

// Reads report only when status is 0; for a damaged index InfoOne prints the block and the fault
// itself.
void PrintIndexInfo(const std::string& name, const IndexHeader& h,
                    uint32_t size, uint16_t status,
                    const EngineCheckReport& report) {
  std::printf("%s: index file\n", name.c_str());
  std::printf("  key expression       %s\n", h.expression.c_str());
  std::printf("  key flags            0x%04X %s\n", h.flags,
              KeyFlagNames(h.flags).c_str());
  std::printf("  key length           %u (%u keys per node, %u key parts)\n",
              h.key_length, h.keys_per_node, h.parts);
  // Code page and country are shown only with a table, which a size of 0 rules out.
  if (h.collate_size != 0)
    std::printf("  collate table        code page %u, country %u\n",
                h.code_page, h.country);
  else
    std::printf("  collate table        none\n");
  std::printf("  keys                 %u\n", h.keys);
  std::printf("  root block           %u\n", h.root);
  // The division counts whole blocks, the header's included: 5120 bytes are 10 blocks.
  std::printf("  blocks               %u in use of %u in the file (%u bytes)\n",
              h.next_block, size / kIndexBlock, size);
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
    // ERR_DATA_ERROR is let through because the header can still be shown and the report tells
    // where the damage is. Any other status ends the work on this file.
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
  // A damaged file may have failed to open in the engine. The handle is then still 0xFFFF, and
  // there is no report or field list to print.
  if (data.handle() != 0xFFFF)
    PrintDataInfo(name, data, header, check, raw.size());
  // Complain always returns false, so a damaged file is reported and fails the command in one
  // expression.
  return verdict == Verdict::kSound ||
         Complain(name, "damaged: " + check.fault);
}

// One file of the check command, its line on standard output.
Verdict CheckOne(const std::string& name) {
  bool index = false;
  if (!IsIndexFile(name, &index)) return Verdict::kUnreadable;
  if (index) {
    EngineCheckReport r{};
    const uint16_t status = EngineCheckIndex(name.c_str(), &r);
    if (status == 0) {
      std::printf(
          "%s: sound: %u keys, %u nodes, %u levels, %u free blocks, "
          "%u leftover\n",
          name.c_str(), r.keys, r.nodes, r.levels, r.freeblocks, r.leftovers);
      return Verdict::kSound;
    }
    // Damage is claimed only when the report names a fault; the same status without one counts as
    // unreadable.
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
  // A missing end-of-file marker is mentioned but does not change the verdict.
  std::printf("%s: sound: %u records (%u deleted) of %u bytes, %zu fields%s\n",
              name.c_str(), header.count, check.deleted, header.record_length,
              data.fields().size(),
              check.marker ? "" : ", no end-of-file marker");
  return Verdict::kSound;
}

}  // namespace

// The empty sets mean that info takes no options, so any "--name" is a usage error, and 1 demands
// at least one file.
int Info(const Args& args) {
  Parsed parsed;
  if (!ParseArgs(args, {}, {}, 1, &parsed)) return kUsage;
  int result = kSuccess;
  for (const std::string& name : parsed.files)
    if (!InfoOne(name)) result = kFailure;
  return result;
}

// Returns check's own statuses: 0 all sound, 1 damage found, 2 a usage error or an unreadable
// file.
int Check(const Args& args) {
  Parsed parsed;
  if (!ParseArgs(args, {}, {}, 1, &parsed)) return 2;
  int result = 0;
  for (const std::string& name : parsed.files) {
    const Verdict v = CheckOne(name);
    // Unreadable outranks damaged in either order: 2 overwrites a 1, while the test for 0 below
    // keeps a later damaged file from lowering 2 to 1.
    if (v == Verdict::kUnreadable) result = 2;
    if (v == Verdict::kDamaged && result == 0) result = 1;
  }
  return result;
}

}  // namespace laidb
