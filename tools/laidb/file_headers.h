// file_headers.h - the header bytes the engine's reports leave out, read
// from the file through the file requests: a data file's identification
// byte, header length and language driver byte, and the whole 512-byte
// header of an index file.
//
// Data file header (32 bytes): 0 identification byte, 1-3 date of last
// update, 4 record count (4 bytes), 8 header length (2), 10 record length
// (2), 29 language driver byte. Index file header (block 0): 0x00 signature
// 0x14, 0x01 root (2), 0x03 key count (3), 0x06 free list head (2), 0x08
// next block (2), 0x0A key length, 0x0B keys per node, 0x0C code page (2),
// 0x0E country (2), 0x16 key flags (2), 0x18 key expression (NUL-ended, at
// most 137), 0xA1 part count, 0xFE collate size (2), 0x100 collate table (256).
// All little-endian.
#ifndef TOOLS_LAIDB_FILE_HEADERS_H
#define TOOLS_LAIDB_FILE_HEADERS_H

#include <cstdint>
#include <string>

#include "tools/laidb/engine_client.h"

namespace laidb {

inline constexpr uint8_t kIndexSignature = 0x14;
inline constexpr uint32_t kIndexBlock = 512;
inline constexpr uint32_t kDriverOffset = 29;  // a data file's language driver

struct DataHeader {
  uint8_t id;
  uint32_t count;
  uint16_t header_length;
  uint16_t record_length;
  uint8_t driver;
};

struct IndexHeader {
  uint8_t signature;
  uint16_t root;
  uint32_t keys;
  uint16_t free_head;
  uint16_t next_block;
  uint8_t key_length;
  uint8_t keys_per_node;
  uint16_t code_page;
  uint16_t country;
  uint16_t flags;
  std::string expression;
  uint8_t parts;
  uint16_t collate_size;
  uint8_t collate[256];  // the weights of character codes (0x100)
};

// Opens name through the file requests and tells its kind by its header:
// an index file begins with the signature and a key length with its node
// capacity, and is whole blocks long, or a file with the signature that
// is no data file (a damaged index); anything else is taken for a data
// file. false, reported, when the file cannot be read.
bool IsIndexFile(const std::string& name, bool* index);
// true when name is an index file; false, reported, when it is not (or
// cannot be read).
bool IsAnIndexFile(const std::string& name);

// The header of an open raw file; false, reported, when it is too short.
bool ReadDataHeader(RawFile& file, const std::string& name, DataHeader* h);
bool ReadIndexHeader(RawFile& file, const std::string& name, IndexHeader* h);

// The names of the set key flag bits, "UNIQUE CHARACTER ...".
std::string KeyFlagNames(uint16_t flags);

}  // namespace laidb

#endif  // TOOLS_LAIDB_FILE_HEADERS_H
