// field_descriptor.cpp - request 30: one field descriptor, by number or by
// name (bytes 0 to 9, compared exactly, first match in field order).
#include <cstring>

#include "engine/core/request_handlers.h"
#include "engine/data/data_file.h"
#include "engine/data/dbf_format.h"

namespace engine {
namespace {

// Looks up one field descriptor of an open data file and returns it in the caller's pack. The
// search works on a local copy of the pack's descriptor, which supplies the name when the number
// is 0; its result is copied back to the pack on success alone.
Status FindDescriptor(const DataFileState& state, uint16_t fieldno,
                      FieldDescriptor* descriptor) {
  if (fieldno > state.field_count) return ERR_BAD_FIELD_NUMBER;
  // Field numbers count from 1, so field 3 is descriptors[2]; 0 selects the search by name.
  if (fieldno != 0) {
    *descriptor = state.descriptors[fieldno - 1];
    return kOk;
  }
  for (uint16_t i = 0; i < state.field_count; ++i) {
    if (std::memcmp(state.descriptors[i].name, descriptor->name,
                    dbf::kNameSignificant) == 0) {
      *descriptor = state.descriptors[i];
      return kOk;
    }
  }
  return ERR_NO_SUCH_FIELD;
}

}  // namespace

uint16_t RequestGetDescriptor(void* pack) {
  auto* p = static_cast<DescriptorPack*>(pack);
  DataFileState* state = nullptr;
  Status status = LookupDataFile(p->handle, &state);
  if (status == kOk) {
    FieldDescriptor descriptor = p->descriptor;
    status = FindDescriptor(*state, p->fieldno, &descriptor);
    if (status == kOk) p->descriptor = descriptor;
  }
  return status != kOk ? FailPack(pack, status) : 0;
}

}  // namespace engine
