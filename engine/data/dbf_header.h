// dbf_header.h - making the image of a new data file (requests 10 and 16).
//
// A new file is its header, its descriptors, the terminator and the
// end-of-file marker, written in one piece: 32 x field count + 34 bytes. The
// names and type letters of the descriptors are cleaned on the way in (bit 7
// cleared, then a to z upper-cased); every other descriptor byte is kept as
// supplied. No other check is made on the descriptors.
#ifndef ENGINE_DATA_DBF_HEADER_H
#define ENGINE_DATA_DBF_HEADER_H

#include <cstdint>

#include "engine/core/engine_call.h"
#include "engine/core/status.h"
#include "engine/data/dbf_format.h"

namespace engine {

// Bytes of a new file of fields fields (its whole image).
constexpr uint32_t NewFileSize(uint16_t fields) {
  return dbf::HeaderLengthFor(fields) + 1;
}

// Copies in to out (32 bytes) with the name and type bytes cleaned.
void CleanDescriptor(const FieldDescriptor& in, uint8_t* out);

// Fills image (NewFileSize(count) bytes, zero on entry) with the new file:
// cleaned descriptors, record length, header length, identification byte
// id, zero date and count, terminator and end-of-file marker.
void BuildNewFileImage(const FieldDescriptor* fields, uint16_t count,
                       uint8_t id, uint8_t* image);

// Creates the data file name with count descriptors from fields and no
// records, and leaves it closed. 243 for a count of 0 or above 255 (or no
// descriptors) before anything is made; 8 or 9 when the work area cannot be
// had; 80 when name exists (that file is untouched); otherwise the status of
// the failing file service, the partly written file staying on disk.
[[nodiscard]] Status CreateDataFile(const char* name,
                                    const FieldDescriptor* fields,
                                    uint16_t count, uint8_t id);

}  // namespace engine

#endif  // ENGINE_DATA_DBF_HEADER_H
