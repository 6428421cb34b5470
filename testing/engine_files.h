// engine_files.h - set-up the engine's tests share: field descriptors, data
// and index files created and opened through the engine's own requests, the
// reports of requests 13 and 23, and a case-folding collate table.
//
// The create and open helpers return the request's result and never assert,
// so each test keeps its own ASSERT or EXPECT (and a forked child may use
// them); the report helpers expect the request to succeed.
#ifndef TESTING_ENGINE_FILES_H
#define TESTING_ENGINE_FILES_H

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/engine_call.h"

namespace testing_support {

// A descriptor: name (NUL-padded, cut to the name's 11 bytes), type letter,
// length and decimal count; the reserved bytes zero.
FieldDescriptor Field(const char* name, char type, uint8_t length,
                      uint8_t decimals = 0);

// Request 10 over count descriptors from fields.
uint16_t CreateDataFile(const char* name, const FieldDescriptor* fields,
                        uint16_t count, uint16_t id = 0);
inline uint16_t CreateDataFile(const char* name,
                               const std::vector<FieldDescriptor>& fields,
                               uint16_t id = 0) {
  return CreateDataFile(name, fields.data(),
                        static_cast<uint16_t>(fields.size()), id);
}
// Request 11; *handle holds the pack's handle afterwards (0xFFFF on failure).
uint16_t OpenDataFile(const char* name, uint16_t* handle,
                      uint16_t mode = OPEN_READ_WRITE | SHARE_DENY_NONE);

// Request 20 over the open data file data.
uint16_t CreateIndexFile(const char* name, const char* expression,
                         uint16_t data, uint16_t flags, uint16_t codepage = 0,
                         uint16_t country = 0, const uint8_t* table = nullptr);
// Request 21 against the open data file data; *handle as for OpenDataFile.
uint16_t OpenIndexFile(const char* name, uint16_t data, uint16_t* handle,
                       uint16_t mode = OPEN_READ_WRITE | SHARE_DENY_NONE);

// A request that takes only a handle (a HandlePack: closes, header reads
// and writes, zap, pack); its result.
uint16_t OnHandle(uint16_t func, uint16_t handle);

// The report of request 13 or 23 on handle; the test fails when the request
// does not return 0.
StatDataPack DataReport(uint16_t handle);
StatIndexPack IndexReport(uint16_t handle);

// A collate table that folds a-z onto A-Z and keeps every other byte.
std::array<uint8_t, 256> CaseFoldingTable();

}  // namespace testing_support

#endif  // TESTING_ENGINE_FILES_H
