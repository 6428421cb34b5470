// data_open.cpp - requests 11 (open a data file) and 12 (close it).
//
// Open builds the DataFileState in two memory blocks (the state, the
// descriptor table) and enters it in the open-file table; any failure
// undoes all of it, so a failed open leaves no trace.
//
// A damaged header is taken on trust as far as it is safe: a header length
// that is not 33 + 32 x n gives n fields and the extra bytes are left
// unread; a descriptor table cut short by the end of the file leaves the
// missing descriptors zero; the record length is not compared with the
// field lengths.
#include <cstring>

#include "engine/core/file_services.h"
#include "engine/core/memory_blocks.h"
#include "engine/core/request_handlers.h"
#include "engine/data/data_file.h"
#include "engine/data/dbf_format.h"

namespace engine {
namespace {

constexpr uint16_t kNoHandle = 0xFFFF;

// Reads the header and the descriptor table of state's file.
Status LoadHeader(DataFileState& state) {
  uint32_t read = 0;
  Status status =
      FileReadAt(state.handle, 0, state.header, dbf::kHeaderSize, &read);
  if (status != kOk) return status;
  state.disk_count = RecordCount(state);
  const uint16_t fields = dbf::FieldCountFor(HeaderLength(state));
  if (fields == 0 || fields > dbf::kMaxFields) return ERR_BAD_FIELD_NUMBER;
  const uint32_t table_bytes = dbf::kDescriptorSize * fields;
  void* table = nullptr;
  status = BlockAlloc(ParagraphsFor(table_bytes), &table);
  if (status != kOk) return status;
  state.descriptors = static_cast<FieldDescriptor*>(table);
  state.field_count = fields;
  status =
      FileReadAt(state.handle, dbf::kHeaderSize, table, table_bytes, &read);
  if (status == kOk) LearnLengths(state);
  return status;
}

// Opens name under a new handle with its state entered in the table.
Status OpenDataFile(const char* name, uint8_t mode, uint16_t* handle) {
  uint16_t opened = 0;
  Status status = FileOpen(name, mode, &opened);
  if (status != kOk) return status;
  void* block = nullptr;
  if (OpenFile(opened) != nullptr || opened >= kOpenFileSlots - 1) {
    status = ERR_TOO_MANY_OPEN_FILES;  // a slot the engine still believes in
  } else {
    // A pack whose program was killed is finished before the header is
    // read; one under way in a living program is left to it.
    bool finished = false;
    status = FinishInterruptedPack(name, opened, (mode & 0x07) != OPEN_READ,
                                   &finished);
    if (status == ERR_SHARING_VIOLATION) status = kOk;
  }
  // A unit a killed program left is rolled back before the header is read;
  // alone, an open for writing also repairs the end such a program left.
  const bool writable = (mode & 0x07) != OPEN_READ;
  UnitJournalFile journal{};
  bool alone = false;
  if (status == kOk)
    status = OpenUnitJournal(name, opened, writable, &journal, &alone);
  if (status == kOk)
    status = BlockAlloc(ParagraphsFor(sizeof(DataFileState)), &block);
  if (status == kOk) {
    auto* state = static_cast<DataFileState*>(block);
    state->base.kind = kKindData;
    state->handle = opened;
    state->journal = journal;
    std::strncpy(state->base.filename, name, kMaxFileName);
    EnterOpenFile(opened, &state->base);
    status = LoadHeader(*state);
    if (status == kOk && alone && writable) status = RepairLeftEnd(*state);
    if (status == kOk) status = ShareUnitJournal(state->journal);
    if (status == kOk) {
      *handle = opened;
      return kOk;
    }
    ClearOpenFile(opened);
    if (state->descriptors != nullptr) (void)BlockFree(state->descriptors);
    (void)BlockFree(block);
  }
  CloseUnitJournal(journal, name, opened);
  (void)FileClose(opened);
  return status;
}

}  // namespace

uint16_t RequestOpenData(void* pack) {
  auto* p = static_cast<OpenDataPack*>(pack);
  uint16_t handle = kNoHandle;
  const Status status =
      OpenDataFile(p->filename, static_cast<uint8_t>(p->mode), &handle);
  p->handle = status == kOk ? handle : kNoHandle;
  return status != kOk ? FailPack(pack, status) : 0;
}

uint16_t RequestCloseData(void* pack) {
  return OnDataFile<CloseDataFile>(pack);
}

}  // namespace engine
