// data_header_requests.cpp - a data file's state report (requests 13 and 23
// on a data handle), requests 14 (reload the header), 15 (write it back) and
// 17 (empty the file).
#include "engine/core/request_handlers.h"
#include "engine/data/data_file.h"
#include "engine/data/dbf_format.h"

namespace engine {

void ReportDataFile(const DataFileState& state, StatDataPack* p) {
  p->kind = KIND_DATA_FILE;
  p->dirty = state.dirty ? 1 : 0;
  p->reccount = RecordCount(state);
  p->reclength = RecordLength(state);
  p->fieldcount = state.field_count;
  p->zero = 0;
  p->year = state.header[dbf::kYearOffset];
  p->month = state.header[dbf::kMonthOffset];
  p->day = state.header[dbf::kDayOffset];
  p->stateid = StateIdentifier(state.handle);
}

namespace {

// Request 17 on an open file: the count goes to 0 and the header to disk;
// a failed write puts the count back and leaves the header dirty.
Status ZapDataFile(DataFileState& state) {
  const uint32_t count = RecordCount(state);
  state.dirty = true;
  SetRecordCount(state, 0);
  const Status status = FlushDataHeader(state);
  if (status != kOk) SetRecordCount(state, count);
  return status;
}

}  // namespace

uint16_t RequestReadDataHeader(void* pack) {
  return OnDataFile<ReloadDataHeader>(pack);
}
uint16_t RequestFlushDataHeader(void* pack) {
  return OnDataFile<FlushDataHeader>(pack);
}
uint16_t RequestZapData(void* pack) { return OnDataFile<ZapDataFile>(pack); }

}  // namespace engine
