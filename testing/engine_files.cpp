// The engine tests' file set-up (engine_files.h).
#include "testing/engine_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "testing/engine_fixture.h"

namespace testing_support {

// Wraps single engine requests for tests. Each request helper fills a zeroed parameter pack and
// hands it to Call, which adds the request number; fields not set here go in as zero. A test
// usually builds descriptors with Field, creates the data file, opens it for a handle, and passes
// that handle to the index, report and OnHandle helpers.
FieldDescriptor Field(const char* name, char type, uint8_t length,
                      uint8_t decimals) {
  FieldDescriptor d{};
  // An 11-character name fills the array and leaves no NUL behind it, so d.name must not be read
  // as a C string.
  std::memcpy(d.name, name, std::min(std::strlen(name), sizeof d.name));
  d.type = static_cast<uint8_t>(type);
  d.length = length;
  d.decimals = decimals;
  return d;
}

uint16_t CreateDataFile(const char* name, const FieldDescriptor* fields,
                        uint16_t count, uint16_t id) {
  CreateDataPack p{};
  p.filename = name;
  p.fieldcount = count;
  p.fieldlist = fields;
  p.fileid = id;
  return Call(p, OP_CREATE_DATA);
}

uint16_t OpenDataFile(const char* name, uint16_t* handle, uint16_t mode) {
  OpenDataPack p{};
  p.filename = name;
  p.mode = mode;
  // The call must come before the handle is read, because the engine writes it into the pack.
  const uint16_t status = Call(p, OP_OPEN_DATA);
  *handle = p.handle;
  return status;
}

uint16_t CreateIndexFile(const char* name, const char* expression,
                         uint16_t data, uint16_t flags, uint16_t codepage,
                         uint16_t country, const uint8_t* table) {
  CreateIndexPack p{};
  p.filename = name;
  p.keyexpression = expression;
  p.datahandle = data;
  p.keyflags = flags;
  p.codepage = codepage;
  p.countrycode = country;
  p.collatetable = table;
  return Call(p, OP_CREATE_INDEX);
}

uint16_t OpenIndexFile(const char* name, uint16_t data, uint16_t* handle,
                       uint16_t mode) {
  OpenIndexPack p{};
  p.filename = name;
  p.mode = mode;
  p.datahandle = data;
  const uint16_t status = Call(p, OP_OPEN_INDEX);
  *handle = p.handle;
  return status;
}

uint16_t OnHandle(uint16_t func, uint16_t handle) {
  HandlePack p{};
  p.handle = handle;
  return Call(p, func);
}

StatDataPack DataReport(uint16_t handle) {
  StatPack p{};
  p.data.handle = handle;
  // EXPECT, since ASSERT's bare return does not compile in a function that returns a value.
  EXPECT_EQ(Call(p.data, OP_STAT_DATA), 0);
  return p.data;
}

StatIndexPack IndexReport(uint16_t handle) {
  StatPack p{};
  p.index.handle = handle;
  EXPECT_EQ(Call(p.index, OP_STAT_INDEX), 0);
  return p.index;
}

// Indexed by byte value: 'a' (97) gives 65, while '[' (91) stays 91.
std::array<uint8_t, 256> CaseFoldingTable() {
  std::array<uint8_t, 256> t;
  for (int c = 0; c < 256; ++c)
    t[c] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return t;
}

}  // namespace testing_support
