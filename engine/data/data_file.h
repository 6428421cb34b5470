// data_file.h - the state behind an open data file, and the record
// operations that other subsystems (indexes, combined requests, rebuild,
// locks) use.
//
// Owns: DataFileState, created by request 11 in a memory block of its own and
// released by request 12 or the shut-down routine.
//
// Invariants:
//  - header holds the file's 32-byte header image; its record count is the
//    authoritative count while the file is open (the count on disk changes
//    only when the header is written back, or synced for an index);
//  - disk_count is the record count the file's header holds, as this
//    program last read or wrote it;
//  - dirty is set whenever header differs from the file's first 32 bytes;
//  - descriptors holds field_count descriptors, read once at open;
//  - when lengths_known, plain_length <= reserved_end: reserved_end is the
//    file's length as this program last made or saw it, plain_length the
//    length the file would have had if appends had not reserved room ahead
//    (each write moves it to the write's end at least). The room between
//    them exists only while dirty: every header write cuts it off again, so
//    the length after a header write is exactly the one without reservation;
//  - every byte of a record that a record operation touches lies at a 32-bit
//    offset, and so does the end-of-file marker behind the last record: a
//    record whose end would pass 0xFFFFFFFF does not exist (224), so no
//    offset ever wraps round onto the header.
//
// Caveats: the field lengths are taken on trust and need not add up to the
// record length; code that takes a field out of a record must bound it by
// RecordLength itself.
//
// The byte layout of the header is in dbf_format.h.
#ifndef ENGINE_DATA_DATA_FILE_H
#define ENGINE_DATA_DATA_FILE_H

#include <cstdint>

#include "engine/core/engine_call.h"
#include "engine/core/engine_state.h"
#include "engine/core/request_handlers.h"
#include "engine/core/status.h"
#include "engine/core/unit_journal.h"

namespace engine {

struct DataFileState {
  FileControlBlock base;  // kind is kKindData
  uint16_t handle;
  bool dirty;
  uint16_t field_count;
  uint8_t header[32];
  FieldDescriptor* descriptors;  // a memory block of field_count entries
  bool lengths_known;  // false: appends write plainly and nothing is cut
  uint32_t plain_length;
  uint32_t reserved_end;
  // Appends since the header was last written or reloaded. The first of a
  // run is written plainly: a lock, append, unlock cycle then costs neither
  // a reservation nor a cut; the appends after it reserve room.
  uint32_t appends_in_run;
  uint32_t disk_count;
  // The journal of the units of requests on this file and its indexes.
  UnitJournalFile journal;
};

// The data file open under handle: 222 when the slot is empty or the handle
// is outside the table, 228 when it names an index file.
[[nodiscard]] Status LookupDataFile(uint16_t handle, DataFileState** state);

// Request 13's report of an open data file into pack.
void ReportDataFile(const DataFileState& state, StatDataPack* pack);

uint32_t RecordCount(const DataFileState& state);
void SetRecordCount(DataFileState& state, uint32_t count);
// Writes the image's record count to the file's header when the file holds
// another (bytes 4-7 alone: the date, the marker and dirty wait for the
// header write). An index calls it before it commits a change or a rebuilt
// tree, so that after a kill every key names a record within the count on
// disk; plain appends leave the count on disk as it was.
[[nodiscard]] Status SyncRecordCount(DataFileState& state);
uint16_t HeaderLength(const DataFileState& state);
uint16_t RecordLength(const DataFileState& state);

// Offset of record recno (from 1) in the file: 224 for 0, or when the record
// or the byte behind it would lie beyond a 32-bit offset. The record count is
// not consulted.
[[nodiscard]] Status RecordOffset(const DataFileState& state, uint32_t recno,
                                  uint32_t* offset);

// Record operations with the checks and statuses of requests 31, 32 and 33
// (buffer checks excepted: buffers are not null here).
// Reads record recno (224 for 0 or beyond the count) into buffer.
[[nodiscard]] Status ReadRecord(DataFileState& state, uint32_t recno,
                                void* buffer);
// Appends buffer as record count + 1 (224 when that number would not fit 24
// bits, its offset would pass 4 GiB, or the record would start behind the
// end of the file: a count the file does not hold); *recno gets the number
// even when the write fails. Sets dirty; raises the count only on success.
[[nodiscard]] Status AppendRecord(DataFileState& state, const void* buffer,
                                  uint32_t* recno);
// Overwrites record recno (224 for 0, beyond the count, or starting behind
// the end of the file).
[[nodiscard]] Status WriteRecord(DataFileState& state, uint32_t recno,
                                 const void* buffer);

// Learns the file's length again (open, reload, a failed write): a length
// other than reserved_end means the file changed (another program, a write
// that failed part of the way), and both lengths become the one found; the
// same length leaves this program's reserved room as it is.
void LearnLengths(DataFileState& state);
// A write of this program reached end.
void NoteWritten(DataFileState& state, uint32_t end);
// Puts the cut of reserved room on the exit list, once per program: at a
// normal exit every data file still open loses the room reserved behind its
// last write, as its header write would have cut it. Only a program that is
// killed leaves the room behind.
void CutReservedRoomOnExit();

// Request 14: reloads the 32-byte header from disk and learns the file's
// length again; dirty and the descriptors stay as they are.
[[nodiscard]] Status ReloadDataHeader(DataFileState& state);
// Request 15: when dirty, writes today's date, the header and the
// end-of-file marker, cuts off the room reserved behind the last write (only
// while the file has the length this program left it: a length another
// program changed is taken as it is), then clears dirty. A failure leaves
// dirty set, so that the next flush does all of it again.
[[nodiscard]] Status FlushDataHeader(DataFileState& state);

// The pack copy of the data file name (open as data, for writing when
// writable) left by a killed pack: when no living program holds it and it
// is complete, the data file is made the packed result (through an open of
// its own when data is for reading only); then the copy is deleted.
// *finished tells whether the data file was changed. 32 when a living
// program holds the copy (its pack is under way); a failure leaves a
// complete copy in place for the next try.
[[nodiscard]] Status FinishInterruptedPack(const char* name, uint16_t data,
                                           bool writable, bool* finished);
// The suffix of a data file's pack copy.
inline constexpr char kPackCopySuffix[] = "-pack";

// Starts the unit of a request on the data file (unit_journal.h), its record
// count kept for the commit.
void BeginDataUnit(DataFileState& state);

// At an open for writing that no other program shares: the end a killed
// writer left (room reserved behind the records, records appended but not
// counted, no end-of-file marker) is repaired: the file is cut behind the
// counted records and the marker written. A file shorter than its count,
// or one whose marker is followed by bytes other than reserved zeros, is
// left as it is.
[[nodiscard]] Status RepairLeftEnd(DataFileState& state);

// Request 12 on an open data file: flushes a dirty header (on failure the
// file stays open, its state unchanged), then empties the slot, releases the
// state and closes the file; a failed close is returned, the handle gone.
[[nodiscard]] Status CloseDataFile(DataFileState& state);

// The frame of the requests that take only a data file's handle (at offset
// 4, as in HandlePack and AccessPack): look it up, run Operation on it, and
// write a failure into the pack.
template <Status (*Operation)(DataFileState&)>
uint16_t OnDataFile(void* pack) {
  DataFileState* state = nullptr;
  Status status =
      LookupDataFile(static_cast<HandlePack*>(pack)->handle, &state);
  if (status == kOk) status = Operation(*state);
  return status != kOk ? FailPack(pack, status) : 0;
}

}  // namespace engine

#endif  // ENGINE_DATA_DATA_FILE_H
