// data_create.cpp - requests 10 (create a data file) and 16 (create an empty
// data file with the layout of an open one). Both leave the new file closed.
#include "engine/core/request_handlers.h"
#include "engine/data/data_file.h"
#include "engine/data/dbf_header.h"

namespace engine {

uint16_t RequestCreateData(void* pack) {
  auto* p = static_cast<CreateDataPack*>(pack);
  const Status status = CreateDataFile(p->filename, p->fieldlist, p->fieldcount,
                                       static_cast<uint8_t>(p->fileid));
  return status != kOk ? FailPack(pack, status) : 0;
}

uint16_t RequestCopyDataHeader(void* pack) {
  auto* p = static_cast<CopyDataPack*>(pack);
  DataFileState* state = nullptr;
  Status status = LookupDataFile(p->handle, &state);
  if (status == kOk) {
    status = CreateDataFile(p->filename, state->descriptors, state->field_count,
                            state->header[dbf::kIdOffset]);
  }
  return status != kOk ? FailPack(pack, status) : 0;
}

}  // namespace engine
