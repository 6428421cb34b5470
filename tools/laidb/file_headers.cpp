// file_headers.cpp - reading the header bytes of file_headers.h.
#include "tools/laidb/file_headers.h"

#include <cstdio>
#include <cstring>

namespace laidb {
namespace {

// Reads headers from the start of a file and turns their bytes into structs, a file kind or flag
// names. Word and Dword build numbers from single bytes, low byte first, so the result depends on
// neither the host's byte order nor alignment. The struct readers go through ReadFully, which
// reports a file that is too short, and they fill the struct only after it succeeds. IsIndexFile
// opens the file itself and accepts a short read, since a truncated file still has to be given a
// kind.
uint16_t Word(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Dword(const uint8_t* p) {
  return Word(p) | uint32_t{Word(p + 2)} << 16;
}

bool ReadFully(RawFile& file, const std::string& name, uint8_t* buffer,
               uint16_t count, const char* what) {
  uint16_t got = 0;
  if (!file.ReadAt(0, buffer, count, &got)) return false;
  // ReadAt succeeds on a short file, so the shortage is found and reported here.
  if (got < count)
    return Complain(name, std::string("shorter (") + std::to_string(got) +
                              " bytes) than " + what);
  return true;
}

}  // namespace

bool IsIndexFile(const std::string& name, bool* index) {
  RawFile file;
  if (!file.Open(name)) return false;
  uint8_t b[32] = {};
  uint16_t got = 0;
  if (!file.ReadAt(0, b, sizeof b, &got)) return false;
  // An index: the signature, a key length of 1 to 64 with its node
  // capacity, whole blocks. A data file: a header length of whole field
  // descriptors. A file with the signature that is neither is a damaged
  // index.
  const uint8_t length = b[0x0A];
  // A node of 512 bytes spends 3 on its entry count and first child, leaving 509 for entries of
  // length + 5 bytes: a key of 10 bytes gives 509 / 15 = 33.
  const bool index_like = got == sizeof b && b[0] == kIndexSignature &&
                          length >= 1 && length <= 64 &&
                          b[0x0B] == 509 / (length + 5) &&
                          file.size() % kIndexBlock == 0;
  const uint16_t header_length = Word(b + 8);
  // The header is 32 bytes, 32 for a field and 1 at the end, so one field gives 65 and two give
  // 97. An index's next block number sits at the same offset and can look like this too, which is
  // why index_like decides first.
  const bool data_like =
      got == sizeof b && header_length >= 65 && (header_length - 33) % 32 == 0;
  *index = index_like || (b[0] == kIndexSignature && !data_like);
  return true;
}

bool IsAnIndexFile(const std::string& name) {
  bool index = false;
  if (!IsIndexFile(name, &index)) return false;
  return index || Complain(name, "a data file, not an index file");
}

bool ReadDataHeader(RawFile& file, const std::string& name, DataHeader* h) {
  uint8_t b[32];
  if (!ReadFully(file, name, b, sizeof b, "a data file's header")) return false;
  h->id = b[0];
  h->count = Dword(b + 4);
  h->header_length = Word(b + 8);
  h->record_length = Word(b + 10);
  h->driver = b[kDriverOffset];
  return true;
}

bool ReadIndexHeader(RawFile& file, const std::string& name, IndexHeader* h) {
  uint8_t b[kIndexBlock];
  if (!ReadFully(file, name, b, sizeof b, "an index file's header"))
    return false;
  h->signature = b[0x00];
  h->root = Word(b + 0x01);
  // The key count has three bytes: a low word and a high byte.
  h->keys = Word(b + 0x03) | uint32_t{b[0x05]} << 16;
  h->free_head = Word(b + 0x06);
  h->next_block = Word(b + 0x08);
  h->key_length = b[0x0A];
  h->keys_per_node = b[0x0B];
  h->code_page = Word(b + 0x0C);
  h->country = Word(b + 0x0E);
  h->flags = Word(b + 0x16);
  const char* text = reinterpret_cast<const char*>(b + 0x18);
  // The limit of 137 ends the text just before the part count at 0xA1, even when no NUL is found.
  h->expression.assign(text, strnlen(text, 137));
  h->parts = b[0xA1];
  h->collate_size = Word(b + 0xFE);
  std::memcpy(h->collate, b + 0x100, sizeof h->collate);
  return true;
}

std::string KeyFlagNames(uint16_t flags) {
  struct Bit {
    uint16_t bit;
    const char* name;
  };
  static constexpr Bit kBits[] = {
      {KEY_UNIQUE, "UNIQUE"},       {KEY_CHARACTER, "CHARACTER"},
      {KEY_SHORT_INT, "SHORT_INT"}, {KEY_LONG_INT, "LONG_INT"},
      {KEY_COLLATED, "COLLATED"},   {KEY_SIGNED, "SIGNED"},
  };
  std::string names;
  uint16_t known = 0;
  for (const Bit& b : kBits) {
    known |= b.bit;
    if (flags & b.bit)
      names += (names.empty() ? "" : " ") + std::string(b.name);
  }
  // Bits outside the table are shown together as one hexadecimal number, so they are not lost from
  // the output.
  if (flags & ~known) {
    char other[16];
    std::snprintf(other, sizeof other, "0x%04X", flags & ~known);
    names += (names.empty() ? "unknown " : " unknown ") + std::string(other);
  }
  return names.empty() ? "none" : names;
}

}  // namespace laidb
