// dbf_header.cpp - the image of a new data file and its one-piece write.
#include "engine/data/dbf_header.h"

#include <cstring>

#include "engine/core/file_services.h"
#include "engine/core/memory_blocks.h"

namespace engine {
namespace {

// Every file the engine creates itself is opened read-write, exclusive.
constexpr uint8_t kOwnFileMode = OPEN_READ_WRITE | SHARE_DENY_ALL;

uint8_t CleanNameByte(uint8_t byte) {
  // Bit 7 must go before the range test: 0xE1 becomes 0x61 ('a') and then 0x41 ('A'). In the other
  // order it would end as a lower-case letter.
  byte &= 0x7F;
  if (byte >= 'a' && byte <= 'z') byte = static_cast<uint8_t>(byte - 'a' + 'A');
  return byte;
}

// Writes the image to the new file and closes it; the first failure wins.
Status WriteNewFile(const char* name, const uint8_t* image, uint32_t size) {
  Status status = FileCreateNew(name);
  if (status != kOk) return status;
  uint16_t handle = 0;
  status = FileOpen(name, kOwnFileMode, &handle);
  if (status != kOk) return status;
  status = FileWriteAt(handle, 0, image, size);
  // Closed after a failed write too, so the handle is not left open.
  const Status closed = FileClose(handle);
  return status != kOk ? status : closed;
}

}  // namespace

void CleanDescriptor(const FieldDescriptor& in, uint8_t* out) {
  std::memcpy(out, &in, dbf::kDescriptorSize);
  // The bound is inclusive: bytes 0 to 10 are the name and byte 11 is the type letter.
  for (uint32_t i = 0; i <= dbf::kTypeOffset; ++i)
    out[i] = CleanNameByte(out[i]);
}

void BuildNewFileImage(const FieldDescriptor* fields, uint16_t count,
                       uint8_t id, uint8_t* image) {
  // Starts at 1 for the tag byte; fields of 4 and 11 bytes give 16.
  uint32_t record_length = 1;
  for (uint16_t i = 0; i < count; ++i) {
    CleanDescriptor(fields[i],
                    image + dbf::kHeaderSize + dbf::kDescriptorSize * i);
    record_length += fields[i].length;
  }
  const uint32_t header_length = dbf::HeaderLengthFor(count);
  image[dbf::kIdOffset] = id;
  dbf::Put16(image + dbf::kHeaderLengthOffset,
             static_cast<uint16_t>(header_length));
  // Fits 16 bits at the limit: 255 fields of 255 bytes make 65026.
  dbf::Put16(image + dbf::kRecordLengthOffset,
             static_cast<uint16_t>(record_length));
  // The header length counts the terminator: one field gives 65, so the terminator is at 64 and
  // the marker at 65.
  image[header_length - 1] = dbf::kTerminator;
  image[header_length] = dbf::kEndOfFile;
}

Status CreateDataFile(const char* name, const FieldDescriptor* fields,
                      uint16_t count, uint8_t id) {
  if (count == 0 || count > dbf::kMaxFields || fields == nullptr) {
    return ERR_BAD_FIELD_NUMBER;
  }
  const uint32_t size = NewFileSize(count);
  void* block = nullptr;
  Status status = BlockAlloc(ParagraphsFor(size), &block);
  if (status != kOk) return status;
  auto* image = static_cast<uint8_t*>(block);
  // The block is not cleared here; the builder leaves the date, count and reserved bytes as it
  // finds them.
  BuildNewFileImage(fields, count, id, image);
  status = WriteNewFile(name, image, size);
  // Freed whether or not the write worked; a failure to free is reported when the write succeeded.
  const Status freed = BlockFree(block);
  return status != kOk ? status : freed;
}

}  // namespace engine
