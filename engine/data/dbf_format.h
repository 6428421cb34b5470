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
// Record: tag byte (0x20 live, 0x2A deleted), then the fields back to back.
#ifndef ENGINE_DATA_DBF_FORMAT_H
#define ENGINE_DATA_DBF_FORMAT_H

#include <cstdint>
#include <cstring>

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

inline uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

inline uint32_t RecordCount(const uint8_t* header) {
  return Get32(header + kRecordCountOffset);
}
inline uint16_t HeaderLength(const uint8_t* header) {
  return Get16(header + kHeaderLengthOffset);
}
inline uint16_t RecordLength(const uint8_t* header) {
  return Get16(header + kRecordLengthOffset);
}

}  // namespace engine::dbf

#endif  // ENGINE_DATA_DBF_FORMAT_H
