// index_lifecycle.cpp - requests 20 to 27 but 23: create, open, close,
// re-read and flush the header, copy the definition, empty.
//
// Create compiles the key expression against the data file's fields before
// any file exists, so a refused definition leaves nothing on disk; a failure
// after the file was created removes it again. Open takes the header as the
// file holds it (the signature is not examined) but refuses a key
// definition that create would not have written or that BuildKey and
// CompareKeys could not follow inside the data file's record and the
// 64-byte key (CheckKeyDefinition: 221 or 240), so that every index that
// opens is built and searched by one order, the one the index checker
// judges it by, and no later request reads or writes outside a buffer
// because of a damaged header.
#include <cstring>

#include "engine/core/engine_call.h"
#include "engine/core/file_services.h"
#include "engine/core/memory_blocks.h"
#include "engine/core/request_handlers.h"
#include "engine/data/data_file.h"
#include "engine/index/collate.h"
#include "engine/index/index_format.h"
#include "engine/index/index_state.h"
#include "engine/index/key_expression.h"
#include "engine/index/keys.h"
#include "engine/index/reindex.h"

namespace engine {
namespace {

constexpr uint16_t kCallerFlags = KEY_UNIQUE | KEY_CHARACTER | KEY_SHORT_INT |
                                  KEY_LONG_INT | KEY_COLLATED | KEY_SIGNED;
constexpr uint8_t kCreateMode = OPEN_READ_WRITE | SHARE_DENY_ALL;  // 0x12
constexpr uint16_t kNoHandle = 0xFFFF;

// What request 20 is given, and what request 26 takes from an open index.
struct IndexDefinition {
  const char* filename;
  const char* expression;
  uint16_t datahandle;
  uint16_t keyflags;
  uint16_t codepage;
  uint16_t country;
  const uint8_t* collatetable;
};

// The stored form of the expression: 7-bit, a to z in upper case, at most
// kMaxExpression characters, the rest of the field zero.
void StoreExpression(uint8_t* image, const char* expression) {
  if (expression == nullptr) return;
  uint8_t* out = image + ix::kExpressionOffset;
  for (uint32_t i = 0; i < ix::kMaxExpression; ++i) {
    uint8_t c = static_cast<uint8_t>(expression[i]) & 0x7F;
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 0x20);
    out[i] = c;
    if (c == 0) break;
  }
}

// Fills the zero-filled image of a new index file.
Status BuildHeader(uint8_t* image, const IndexDefinition& def,
                   const DataFileState& data, const CollateChoice& collate) {
  StoreExpression(image, def.expression);
  image[ix::kSignatureOffset] = ix::kSignature;
  ix::SetNextBlock(image, 1);

  uint16_t flags = def.keyflags;
  if (flags == 0 || (flags & ~kCallerFlags) != 0) return ERR_BAD_KEY_FLAGS;
  // KEY_COLLATED says that a table is stored, whatever the caller passed.
  flags = collate.has_table ? (flags | KEY_COLLATED) : (flags & ~KEY_COLLATED);
  ix::Put16(image + ix::kKeyFlagsOffset, flags);
  ix::Put16(image + ix::kCodePageOffset, collate.codepage);
  ix::Put16(image + ix::kCountryOffset, collate.country);

  CompiledKey key;
  Status status = CompileKeyExpression(
      reinterpret_cast<const char*>(image + ix::kExpressionOffset), flags,
      data.descriptors, data.field_count, &key);
  if (status != kOk) return status;
  const uint32_t length = key.length + ((flags & KEY_UNIQUE) ? 0 : 2);
  if (length > ix::kMaxKeyLength) return ERR_KEY_TOO_LONG;
  image[ix::kKeyLengthOffset] = static_cast<uint8_t>(length);
  image[ix::kKeysPerNodeOffset] = ix::CapacityFor(length);
  image[ix::kPartCountOffset] = key.part_count;
  std::memcpy(image + ix::kPartsOffset, key.parts, sizeof key.parts);

  if (collate.has_table) {
    ix::Put16(image + ix::kCollateSizeOffset, 256);
    std::memcpy(image + ix::kCollateTableOffset, collate.table, 256);
  }
  // Every file created here opens: refused are an empty key and an integer
  // taken from bytes past the end of the record.
  return CheckKeyDefinition(image, RecordLength(data));
}

// Creates filename holding image alone; on failure no file is left behind.
Status WriteNewFile(const char* filename, const uint8_t* image) {
  Status status = FileCreateNew(filename);
  if (status != kOk) return status;
  uint16_t handle = 0;
  status = FileOpen(filename, kCreateMode, &handle);
  if (status == kOk) {
    status = FileWriteAt(handle, 0, image, ix::kBlockSize);
    const Status closed = FileClose(handle);
    if (status == kOk) status = closed;
  }
  if (status != kOk) (void)FileDelete(filename);
  return status;
}

Status CreateIndexFile(const IndexDefinition& def) {
  DataFileState* data = nullptr;
  Status status = LookupDataFile(def.datahandle, &data);
  if (status != kOk) return status;
  CollateChoice collate;
  status = AcquireCollateTable(def.codepage, def.country, def.collatetable,
                               &collate);
  if (status != kOk) return status;
  void* block = nullptr;
  status = BlockAlloc(ParagraphsFor(ix::kBlockSize), &block);
  if (status != kOk) return status;
  uint8_t* image = static_cast<uint8_t*>(block);
  status = BuildHeader(image, def, *data, collate);
  if (status == kOk) status = WriteNewFile(def.filename, image);
  (void)BlockFree(block);  // the block taken above
  return status;
}

// Reads block 0 of a newly opened index and checks its key definition.
Status LoadHeader(IndexState& state, const DataFileState& data) {
  uint32_t read = 0;
  Status status =
      FileReadAt(state.handle, 0, state.header, ix::kBlockSize, &read);
  if (status != kOk) return status;
  if (read != ix::kBlockSize) return ERR_SHORT_READ;
  return CheckKeyDefinition(state.header, RecordLength(data));
}

void KeepName(FileControlBlock& base, const char* name) {
  size_t i = 0;
  for (; i < kMaxFileName && name[i] != 0; ++i) base.filename[i] = name[i];
  base.filename[i] = 0;
}

template <typename Pack>
Pack* As(void* pack) {
  return static_cast<Pack*>(pack);
}

uint16_t Finish(void* pack, Status status) {
  return status == kOk ? 0 : FailPack(pack, status);
}

}  // namespace

uint16_t RequestCreateIndex(void* pack) {
  const CreateIndexPack* p = As<CreateIndexPack>(pack);
  const IndexDefinition def = {p->filename,    p->keyexpression, p->datahandle,
                               p->keyflags,    p->codepage,      p->countrycode,
                               p->collatetable};
  return Finish(pack, CreateIndexFile(def));
}

uint16_t RequestOpenIndex(void* pack) {
  OpenIndexPack* p = As<OpenIndexPack>(pack);
  p->handle = kNoHandle;
  if (p->datahandle >= kOpenFileSlots)
    return FailPack(pack, ERR_INVALID_HANDLE);
  DataFileState* data = nullptr;
  Status status = LookupDataFile(p->datahandle, &data);
  if (status != kOk) return FailPack(pack, status);

  uint16_t handle = 0;
  status = FileOpen(p->filename, static_cast<uint8_t>(p->mode), &handle);
  if (status != kOk) return FailPack(pack, status);
  void* block = nullptr;
  status = BlockAlloc(ParagraphsFor(sizeof(IndexState)), &block);
  if (status != kOk) {
    (void)FileClose(handle);
    return FailPack(pack, status);
  }
  IndexState* state = static_cast<IndexState*>(block);
  state->base.kind = kKindIndex;
  state->handle = handle;
  KeepName(state->base, p->filename);
  const bool for_writing = (p->mode & 0x07) != OPEN_READ;
  bool alone = false;
  status = OpenJournal(*state, p->filename, for_writing, &alone);
  if (status == kOk && alone && for_writing) RemoveDeadRebuildFile(*state);
  if (status != kOk) {
    (void)BlockFree(block);
    (void)FileClose(handle);
    return FailPack(pack, status);
  }
  EnterOpenFile(handle, &state->base);
  status = LoadHeader(*state, *data);
  if (status != kOk) {
    ClearOpenFile(handle);
    CloseJournal(*state);
    (void)BlockFree(block);
    (void)FileClose(handle);
    return FailPack(pack, status);
  }
  HeaderRead(*state);
  state->data_handle = p->datahandle;
  p->handle = handle;
  return 0;
}

uint16_t RequestCloseIndex(void* pack) {
  IndexState* state = nullptr;
  Status status = LookupIndex(As<HandlePack>(pack)->handle, &state);
  if (status == kOk) status = CloseIndexFile(*state);
  return Finish(pack, status);
}

uint16_t RequestReadIndexHeader(void* pack) {
  IndexState* state = nullptr;
  Status status = LookupIndex(As<HandlePack>(pack)->handle, &state);
  if (status == kOk) status = ReloadIndexHeader(*state);
  return Finish(pack, status);
}

uint16_t RequestFlushIndexHeader(void* pack) {
  IndexState* state = nullptr;
  Status status = LookupIndex(As<HandlePack>(pack)->handle, &state);
  if (status == kOk) status = FlushIndexHeader(*state);
  return Finish(pack, status);
}

uint16_t RequestCopyIndexHeader(void* pack) {
  const CopyIndexPack* p = As<CopyIndexPack>(pack);
  IndexState* state = nullptr;
  Status status = LookupIndex(p->handle, &state);
  if (status != kOk) return FailPack(pack, status);
  const uint8_t* h = state->header;
  // The stored table is passed as the caller's; with no table stored it is
  // all zero and the zero code page and country make create ignore it.
  const IndexDefinition def = {
      p->filename,
      reinterpret_cast<const char*>(h + ix::kExpressionOffset),
      state->data_handle,
      ix::KeyFlags(h),
      ix::CodePage(h),
      ix::Country(h),
      ix::CollateTable(h)};
  return Finish(pack, CreateIndexFile(def));
}

uint16_t RequestZapIndex(void* pack) {
  IndexState* state = nullptr;
  Status status = LookupIndex(As<HandlePack>(pack)->handle, &state);
  if (status != kOk) return FailPack(pack, status);
  uint8_t* h = state->header;
  const uint16_t root = ix::Root(h);
  const uint32_t count = ix::KeyCount(h);
  const uint16_t free_head = ix::FreeHead(h);
  const uint16_t next = ix::NextBlock(h);

  state->header_changed = 1;
  ix::SetRoot(h, 0);
  ix::SetKeyCount(h, 0);
  ix::SetFreeHead(h, 0);
  ix::SetNextBlock(h, 1);
  state->buffered_node = 0;
  state->current_node = 0;
  state->current_index = 0;
  state->between = 0;
  state->depth = 0;
  state->current_recno = 0;
  status = FlushIndexHeader(*state);
  if (status != kOk) {
    ix::SetRoot(h, root);
    ix::SetKeyCount(h, count);
    ix::SetFreeHead(h, free_head);
    ix::SetNextBlock(h, next);
  }
  return Finish(pack, status);
}

}  // namespace engine
