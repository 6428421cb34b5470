// data_check.h - the checks of an open data file that its header, its
// length and its records agree:
//  1. the record length is 1 + the sum of the field lengths;
//  2. the field list ends with the terminator 0x0D;
//  3. the file holds every record the count says (header length + count x
//     record length bytes);
//  4. every record's tag byte is a space (live) or an asterisk (deleted);
//  5. the byte after the last record, when there is one, is the end-of-file
//     marker 0x1A (a file that ends right after its last record lacks the
//     marker, which many writers omit: noted, not a fault). Bytes after the
//     records with no marker among them are what a writer that was stopped
//     leaves (the room it reserved ahead of its appends, and records it
//     had not counted yet): noted, not a fault, for the next open for
//     writing that has the file alone cuts them and writes the marker.
#ifndef TOOLS_LAIDB_DATA_CHECK_H
#define TOOLS_LAIDB_DATA_CHECK_H

#include <cstdint>
#include <string>

#include "tools/laidb/engine_client.h"
#include "tools/laidb/file_headers.h"
#include "tools/laidb/progress.h"

namespace laidb {

struct DataCheck {
  std::string fault;     // the first fault; empty when the file is sound
  uint64_t records_end;  // offset just after the last record
  bool marker;           // the end-of-file marker follows the last record
  uint32_t deleted;      // records marked deleted
  uint32_t left;         // bytes a stopped writer left after the records
};

enum class Verdict { kSound, kDamaged, kUnreadable };

// Opens name for reading, shared, as a data file and as a raw file, reads
// its header and checks it: kDamaged with check->fault set (data stays
// closed when the engine cannot open such a header), kUnreadable when a
// read failed (reported).
// progress, when given, hears how many records have been checked.
Verdict OpenAndCheckData(const std::string& name, DataFile* data, RawFile* raw,
                         DataHeader* header, DataCheck* check,
                         Progress* progress = nullptr);

// For a command that is about to change the file: true when the file is
// sound; else false, reported (a damaged file is left for laidb check).
bool DataFileIsSound(const std::string& name);

}  // namespace laidb

#endif  // TOOLS_LAIDB_DATA_CHECK_H
