// data_check.cpp - the checks of data_check.h, in their order.
#include "tools/laidb/data_check.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "tools/laidb/commands.h"

namespace laidb {
namespace {

// The checks of an open file, in their order; false, reported, when a read
// failed.
bool CheckData(DataFile& data, RawFile& raw, const DataHeader& header,
               DataCheck* check, Progress* progress) {
  *check = DataCheck{};
  const std::vector<FieldDescriptor>& fields = data.fields();
  char text[160];
  // Starts at 1 for the tag byte ahead of the fields, so fields of 20 and 8 bytes need a record of
  // 29.
  uint32_t widths = 1;
  for (const FieldDescriptor& f : fields) widths += f.length;
  // Worked out in 64 bits because a corrupt count could wrap 32: a header of 65 bytes and
  // 50,000,000 records of 100 bytes end at 5,000,000,065.
  check->records_end = uint64_t{header.header_length} +
                       uint64_t{header.count} * header.record_length;
  // A fault still returns true, since false is kept for failed reads. Passing this test also
  // proves the record length is at least 1, which the division below relies on.
  if (widths != header.record_length) {
    std::snprintf(text, sizeof text,
                  "the record length is %u but the fields need %u bytes",
                  header.record_length, widths);
    check->fault = text;
    return true;
  }
  // 32 bytes of header, then 32 for each field descriptor: with 3 fields the terminator is at
  // offset 128.
  const uint32_t terminator = 32 + 32 * static_cast<uint32_t>(fields.size());
  uint8_t byte = 0;
  uint16_t got = 0;
  if (!raw.ReadAt(terminator, &byte, 1, &got)) return false;
  if (got != 1 || byte != 0x0D) {
    std::snprintf(text, sizeof text,
                  "the field list does not end with 0x0D at offset %u",
                  terminator);
    check->fault = text;
    return true;
  }
  // Must come before the record reads: once the end is known to lie within the file, the 32-bit
  // offsets computed below cannot wrap.
  if (check->records_end > raw.size()) {
    std::snprintf(text, sizeof text, " need %llu bytes but the file has %u",
                  static_cast<unsigned long long>(check->records_end),
                  raw.size());
    check->fault = Counted(header.count, "record", "records") + text;
    return true;
  }
  // The tag bytes, read in runs of whole records.
  const uint32_t per_read = 65535 / header.record_length;
  // A read's length is 16 bits wide, so a run is the most whole records that fit in 65535 bytes:
  // 655 records of 100 bytes, 65500 in all.
  std::vector<uint8_t> run(per_read * header.record_length);
  for (uint32_t n = 1; n <= header.count; n += per_read) {
    // Record numbers start at 1, and the last run may be shorter: of 1000 records read 655 at a
    // time, the second run starts at 656 and holds 345.
    const uint32_t records = std::min(per_read, header.count - n + 1);
    const uint16_t want = static_cast<uint16_t>(records * header.record_length);
    if (!raw.ReadAt(header.header_length + (n - 1) * header.record_length,
                    run.data(), want, &got))
      return false;
    if (got != want) return Complain(data.name(), "short read");
    for (uint32_t i = 0; i < records; ++i) {
      const uint8_t tag = run[i * header.record_length];
      if (tag == '*') {
        ++check->deleted;
      } else if (tag != ' ') {
        std::snprintf(text, sizeof text,
                      "record %u has the tag byte 0x%02X (neither live nor "
                      "deleted)",
                      n + i, tag);
        check->fault = text;
        return true;
      }
    }
    if (progress != nullptr) progress->Done(n + records - 1, header.count);
  }
  if (check->records_end < raw.size()) {
    if (!raw.ReadAt(static_cast<uint32_t>(check->records_end), &byte, 1, &got))
      return false;
    check->marker = got == 1 && byte == 0x1A;
    uint8_t last = 0;
    // The last byte is read only when no marker follows the records, and it decides between
    // leftovers and a fault. With records ending at 1000 in a file of 1512 bytes, a last byte
    // other than 0x1A gives left = 512; a last byte of 0x1A suggests more records than the count
    // admits.
    if (!check->marker && !raw.ReadAt(raw.size() - 1, &last, 1, &got))
      return false;
    if (!check->marker && last != 0x1A) {
      check->left = raw.size() - static_cast<uint32_t>(check->records_end);
    } else if (!check->marker) {
      std::snprintf(text, sizeof text,
                    "the byte after record %u is 0x%02X, not the end-of-file "
                    "marker (the record count may be stale)",
                    header.count, byte);
      check->fault = text;
    }
  }
  return true;
}

}  // namespace

// The raw file is opened first so that the size and header length are judged before the engine is
// asked to open the file.
Verdict OpenAndCheckData(const std::string& name, DataFile* data, RawFile* raw,
                         DataHeader* header, DataCheck* check,
                         Progress* progress) {
  *check = DataCheck{};
  if (!raw->Open(name)) return Verdict::kUnreadable;
  if (raw->size() < 32) {
    check->fault = "the file (" + std::to_string(raw->size()) +
                   " bytes) is shorter than a data file's header";
    return Verdict::kDamaged;
  }
  if (!ReadDataHeader(*raw, name, header)) return Verdict::kUnreadable;
  // The limits are 65 bytes for one field and 8193 for 255: 32 of header, 32 per field and the
  // terminator.
  if (header->header_length < 33 + 32 ||
      header->header_length > 33 + 32 * 255) {
    check->fault = "the header length " +
                   std::to_string(header->header_length) +
                   " is not that of 1 to 255 fields";
    return Verdict::kDamaged;
  }
  if (!data->Open(name, OPEN_READ | SHARE_DENY_NONE) ||
      !CheckData(*data, *raw, *header, check, progress))
    return Verdict::kUnreadable;
  return check->fault.empty() ? Verdict::kSound : Verdict::kDamaged;
}

bool DataFileIsSound(const std::string& name) {
  bool index = false;
  if (!IsIndexFile(name, &index)) return false;
  if (index) return Complain(name, "an index file, not a data file");
  DataFile data;
  RawFile raw;
  DataHeader header{};
  DataCheck check{};
  Verdict verdict;
  {
    // The inner block ends the progress display's lifetime before any verdict is reported.
    Progress progress("checking " + name);
    verdict = OpenAndCheckData(name, &data, &raw, &header, &check, &progress);
  }
  switch (verdict) {
    case Verdict::kSound:
      return true;
    case Verdict::kDamaged:
      return Complain(name, "damaged, left as it is: " + check.fault);
    case Verdict::kUnreadable:
      return false;
  }
  return false;
}

}  // namespace laidb
