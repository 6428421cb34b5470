// index_state.cpp - the handle check of every index request, the state
// report, the header's trips between file and memory, and the close.
//
// The header is outside input. Opening checks its key definition against the
// data file (CheckKeyDefinition); a reload takes the new block 0 only when
// its key definition is the one in memory, so that nothing checked at open
// changes under an open index.
#include "engine/index/index_state.h"

#include <cstring>

#include "engine/core/file_services.h"
#include "engine/core/memory_blocks.h"

namespace engine {
namespace {

// Header bytes that make up the key definition: key length, keys per node,
// key flags, part count and parts.
struct Span {
  uint32_t offset;
  uint32_t size;
};
constexpr Span kDefinition[] = {
    {ix::kKeyLengthOffset, 2},
    {ix::kKeyFlagsOffset, 2},
    {ix::kPartCountOffset, 1 + ix::kMaxParts* ix::kPartSize},
};

bool SameDefinition(const uint8_t* a, const uint8_t* b) {
  for (const Span& s : kDefinition) {
    if (std::memcmp(a + s.offset, b + s.offset, s.size) != 0) return false;
  }
  return true;
}

IndexState* IndexBlock(uint16_t handle) {
  FileControlBlock* block = OpenFile(handle);
  if (block == nullptr || block->kind == kKindData) return nullptr;
  return reinterpret_cast<IndexState*>(block);
}

// The frame's close and flush reach indexes marked by request 66 too.
Status CloseOp(uint16_t handle) {
  IndexState* state = IndexBlock(handle);
  if (state == nullptr) return ERR_HANDLE_NOT_OPEN;
  return CloseIndexFile(*state);
}

Status FlushOp(uint16_t handle) {
  IndexState* state = IndexBlock(handle);
  if (state == nullptr) return ERR_HANDLE_NOT_OPEN;
  return FlushIndexHeader(*state);
}

}  // namespace

const FileKindOps kIndexFileOps = {CloseOp, FlushOp};

Status LookupIndex(uint16_t handle, IndexState** state) {
  *state = nullptr;
  FileControlBlock* block = OpenFile(handle);
  if (block == nullptr) return ERR_HANDLE_NOT_OPEN;
  if (block->kind != kKindIndex) return ERR_WRONG_FILE_KIND;
  *state = reinterpret_cast<IndexState*>(block);
  return kOk;
}

void ReportIndexFile(const IndexState& state, StatIndexPack* pack) {
  const uint8_t* h = state.header;
  pack->kind = KIND_INDEX_FILE;
  pack->changed = state.header_changed;
  pack->keycount = ix::KeyCount(h);
  pack->keylength = ix::KeyLength(h);
  pack->datahandle = state.data_handle;
  pack->recno = state.current_recno;
  pack->stateid = StateIdentifier(state.handle);
  pack->codepage = ix::CodePage(h);
  pack->countrycode = ix::Country(h);
  pack->collatesize = ix::CollateSize(h);
  pack->keyflags = ix::KeyFlags(h);
}

Status ReloadIndexHeader(IndexState& state) {
  // Block 0 is read into the node buffer, which the reload empties anyway, so
  // that a failed or refused read leaves the image as it was.
  state.buffered_node = 0;
  uint32_t read = 0;
  Status status =
      FileReadAt(state.handle, 0, state.node, ix::kBlockSize, &read);
  if (status != kOk) return status;
  if (read != ix::kBlockSize) return ERR_SHORT_READ;
  if (!SameDefinition(state.node, state.header)) return ERR_KEY_EXPRESSION;
  std::memcpy(state.header, state.node, ix::kBlockSize);
  HeaderRead(state);
  state.path_stale = 1;
  return kOk;
}

Status ReloadLockedIndexHeader(IndexState& state) {
  const Status status = RecoverLockedIndex(state);
  if (status != kOk) return status;
  return ReloadIndexHeader(state);
}

Status FlushIndexHeader(IndexState& state) {
  if (!state.header_changed) return CommitJournal(state);
  Status status = BeforeHeaderWrite(state);
  if (status != kOk) return status;
  status = FileWriteAt(state.handle, 0, state.header, ix::kDynamicHeaderBytes);
  if (status != kOk) return status;
  state.header_changed = 0;
  HeaderWritten(state);
  return kOk;
}

Status CloseIndexFile(IndexState& state) {
  Status status = FlushIndexHeader(state);
  if (status != kOk) return status;
  const uint16_t handle = state.handle;
  ClearOpenFile(handle);
  CloseJournal(state);
  (void)BlockFree(&state);  // a block the open took: cannot fail
  return FileClose(handle);
}

}  // namespace engine
