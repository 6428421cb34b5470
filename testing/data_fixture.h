// data_fixture.h - small helpers the data-file tests share: descriptors,
// requests through packs, and the file image a test expects. Descriptors and
// the create, open and report requests come from testing/engine_files.h.
#ifndef TESTING_DATA_FIXTURE_H
#define TESTING_DATA_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/engine_call.h"
#include "engine/data/dbf_format.h"
#include "testing/engine_files.h"
#include "testing/engine_fixture.h"

namespace data_test {

namespace dbf = engine::dbf;

using Bytes = std::vector<uint8_t>;
using testing_support::Call;

using testing_support::Field;
using testing_support::OnHandle;

// The layout of the speed-test file: header length 97, record length 16.
inline std::vector<FieldDescriptor> CodeFields() {
  return {Field("CODENUMBER", 'B', 4), Field("CODENAME", 'C', 11)};
}

inline uint16_t CreateData(const std::string& name,
                           const std::vector<FieldDescriptor>& fields,
                           uint16_t id = 0) {
  return testing_support::CreateDataFile(name.c_str(), fields, id);
}

inline uint16_t OpenData(const std::string& name, uint16_t* handle,
                         uint16_t mode = 0x42) {
  return testing_support::OpenDataFile(name.c_str(), handle, mode);
}

inline StatDataPack Stat(uint16_t handle) {
  return testing_support::DataReport(handle);
}

inline uint16_t Access(uint16_t func, uint16_t handle, uint32_t* recno,
                       void* buffer) {
  AccessPack p{};
  p.handle = handle;
  p.recno = *recno;
  p.recbuffer = buffer;
  const uint16_t status = Call(p, func);
  *recno = p.recno;
  return status;
}

inline uint16_t Add(uint16_t handle, Bytes record, uint32_t* recno = nullptr) {
  uint32_t number = 0;
  const uint16_t status = Access(OP_ADD_RECORD, handle, &number, record.data());
  if (recno != nullptr) *recno = number;
  return status;
}

inline uint16_t Get(uint16_t handle, uint32_t recno, Bytes* record) {
  return Access(OP_GET_RECORD, handle, &recno, record->data());
}

inline uint16_t Tag(uint16_t func, uint16_t handle, uint32_t recno) {
  return Access(func, handle, &recno, nullptr);
}

// A record of length bytes: tag, then text padded with spaces.
inline Bytes Record(uint8_t tag, const std::string& text, size_t length) {
  Bytes r(length, ' ');
  r[0] = tag;
  std::memcpy(r.data() + 1, text.data(), std::min(text.size(), length - 1));
  return r;
}

// The record of the speed-test layout for a number.
inline Bytes CodeRecord(int32_t number, uint8_t tag = dbf::kLiveTag) {
  Bytes r(16, ' ');
  r[0] = tag;
  std::memcpy(r.data() + 1, &number, 4);
  const std::string name = "N" + std::to_string(number);
  std::memcpy(r.data() + 5, name.data(), std::min<size_t>(name.size(), 11));
  return r;
}

// The image of a data file: a new file's header and descriptors for fields,
// count records from records, the marker.
inline Bytes FileImage(const std::vector<FieldDescriptor>& fields,
                       const std::vector<Bytes>& records, uint8_t id = 0) {
  const uint32_t header_length =
      dbf::HeaderLengthFor(static_cast<uint32_t>(fields.size()));
  Bytes image(header_length, 0);
  uint32_t record_length = 1;
  for (size_t i = 0; i < fields.size(); ++i) {
    std::memcpy(image.data() + 32 + 32 * i, &fields[i], 32);
    record_length += fields[i].length;
  }
  image[0] = id;
  dbf::Put32(image.data() + 4, static_cast<uint32_t>(records.size()));
  dbf::Put16(image.data() + 8, static_cast<uint16_t>(header_length));
  dbf::Put16(image.data() + 10, static_cast<uint16_t>(record_length));
  image[header_length - 1] = dbf::kTerminator;
  for (const Bytes& r : records) image.insert(image.end(), r.begin(), r.end());
  image.push_back(dbf::kEndOfFile);
  return image;
}

}  // namespace data_test

#endif  // TESTING_DATA_FIXTURE_H
