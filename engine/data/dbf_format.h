// dbf_format.h - the byte layout of a data file (the DBF layout), written
// once here and parsed nowhere else.
//
// File: a 32-byte header, one 32-byte FieldDescriptor per field, the
// terminator 0x0D, the records, the end-of-file marker 0x1A. Header length is
// always 32 x field count + 33. All numbers little-endian.
//
//   header offset  size  meaning
//   0              1     identification byte (never interpreted)
//   1              1     year of last update - 1900 (0 in a new file)
//   2              1     month of last update
//   3              1     day of last update
//   4              4     record count
//   8              2     header length (offset of record 1)
//   10             2     record length (1 + the sum of field lengths)
//   12             20    reserved: zeros at creation, then kept as read
//
//   descriptor offset  size  meaning
//   0                  11    field name, NUL-padded; bytes 0-9 significant
//   11                 1     type letter
//   12                 4     reserved, kept as supplied
//   16                 1     field length
//   17                 1     decimal count, never interpreted
//   18                 14    reserved, kept as supplied
//
// Record: tag byte (0x20 live, 0x2A deleted), then the fields back to back.
// Record n starts at header length + (n - 1) x record length; every offset
// of the file must be a 32-bit number.
#ifndef ENGINE_DATA_DBF_FORMAT_H
#define ENGINE_DATA_DBF_FORMAT_H

#include <cstdint>
#include <cstring>

#include "engine/core/byte_order.h"

namespace engine::dbf {

inline constexpr uint32_t kHeaderSize = 32;
inline constexpr uint32_t kDescriptorSize = 32;
inline constexpr uint8_t kTerminator = 0x0D;
inline constexpr uint8_t kEndOfFile = 0x1A;
inline constexpr uint8_t kLiveTag = 0x20;
inline constexpr uint8_t kDeletedTag = 0x2A;

inline constexpr uint32_t kIdOffset = 0;
inline constexpr uint32_t kYearOffset = 1;
inline constexpr uint32_t kMonthOffset = 2;
inline constexpr uint32_t kDayOffset = 3;
inline constexpr uint32_t kRecordCountOffset = 4;
inline constexpr uint32_t kHeaderLengthOffset = 8;
inline constexpr uint32_t kRecordLengthOffset = 10;

inline constexpr uint32_t kNameBytes = 11;  // name bytes in a descriptor
inline constexpr uint32_t kNameSignificant = 10;
inline constexpr uint32_t kTypeOffset = 11;  // the type letter
inline constexpr uint32_t kFieldLengthOffset = 16;

inline constexpr uint16_t kMaxFields = 255;
// Header length of n fields: header, descriptors and the terminator.
constexpr uint32_t HeaderLengthFor(uint32_t fields) {
  return kHeaderSize + kDescriptorSize * fields + 1;
}
// Field count of a header length, on unsigned 16-bit values with the
// remainder discarded; a header length below 33 wraps to a large count.
constexpr uint16_t FieldCountFor(uint16_t header_length) {
  return static_cast<uint16_t>(static_cast<uint16_t>(header_length - 33) / 32);
}
// Largest offset a byte of the file may have.
inline constexpr uint64_t kMaxOffset = 0xFFFFFFFFu;

using le::Get16;
using le::Get32;
using le::Put16;
using le::Put32;

inline uint32_t RecordCount(const uint8_t* header) {
  return Get32(header + kRecordCountOffset);
}
inline uint16_t HeaderLength(const uint8_t* header) {
  return Get16(header + kHeaderLengthOffset);
}
inline uint16_t RecordLength(const uint8_t* header) {
  return Get16(header + kRecordLengthOffset);
}
inline void SetRecordCount(uint8_t* header, uint32_t count) {
  Put32(header + kRecordCountOffset, count);
}

}  // namespace engine::dbf

#endif  // ENGINE_DATA_DBF_FORMAT_H
