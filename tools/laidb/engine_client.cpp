// engine_client.cpp - the packs of the requests the tool makes, and the
// words for the statuses it reports.
#include "tools/laidb/engine_client.h"

#include <cstdio>
#include <cstring>

namespace laidb {

// Puts each engine request into a zeroed pack, hands it to EngineCall and turns a nonzero result
// into a message on stderr and a false return. Session starts and stops the engine, while the file
// classes keep a handle from Open until Close or the destructor, with 0xFFFF meaning that none is
// held. StatusText supplies the words of most messages, and Complain returns false so that a
// caller can report and fail in one statement.
bool Complain(const std::string& file, const std::string& message) {
  std::fprintf(stderr, "laidb: %s: %s\n", file.c_str(), message.c_str());
  return false;
}

std::string StatusText(uint16_t status) {
  struct Text {
    uint16_t status;
    const char* text;
  };
  static constexpr Text kTexts[] = {
      {ERR_FILE_NOT_FOUND, "no such file"},
      {ERR_PATH_NOT_FOUND, "no such directory"},
      {ERR_TOO_MANY_OPEN_FILES, "too many open files"},
      {ERR_ACCESS_DENIED, "permission denied"},
      {ERR_NOT_ENOUGH_MEMORY, "not enough memory"},
      {ERR_DATA_ERROR, "the file is damaged"},
      {ERR_WRITE_PROTECTED, "the medium is write-protected"},
      {ERR_READ_FAULT, "read error"},
      {ERR_WRITE_FAULT, "write error"},
      {ERR_SHARING_VIOLATION, "the file is in use by another program"},
      {ERR_LOCK_VIOLATION, "a part of the file is locked by another program"},
      {ERR_DISK_FULL, "the disk is full"},
      {ERR_FILE_EXISTS, "the file already exists"},
      {ERR_KEY_EXISTS, "a key is already in the unique index"},
      {ERR_INDEX_FULL, "the index file is full"},
      {ERR_TREE_TOO_DEEP, "the index tree is too deep"},
      {ERR_KEY_TOO_LONG, "the key is too long"},
      {ERR_BAD_RECORD_NUMBER, "no record of that number"},
      {ERR_WRONG_FILE_KIND, "not a file of the kind expected"},
      {ERR_TOO_MANY_INDEXES, "too many index files"},
      {ERR_KEY_EXPRESSION, "the key expression is not valid"},
      {ERR_NO_SUCH_FIELD, "no field of that name"},
      {ERR_BAD_FIELD_NUMBER,
       "not a data file (the header's field count is out of range)"},
      {ERR_BAD_KEY_FLAGS, "the key flags are not valid"},
      {ERR_SHORT_READ, "the file is shorter than its header says"},
      {ERR_SHORT_WRITE, "the disk is full (short write)"},
  };
  // A status missing from the table falls through to its number, so a report still tells which one
  // it was.
  for (const Text& t : kTexts)
    if (t.status == status) return t.text;
  return "engine status " + std::to_string(status);
}

// A failed start is reported but not thrown; started_ keeps the outcome.
Session::Session() {
  InitPack init{};
  init.func = OP_INIT;
  init.maxfiles = 1;
  started_ = EngineCall(&init) == 0;
  if (!started_) Complain("engine", "cannot start: " + StatusText(init.stat));
}

Session::~Session() {
  // The exit request is sent only to an engine that did start.
  if (!started_) return;
  PackHeader exit{};
  exit.func = OP_EXIT;
  EngineCall(&exit);
}

RawFile::~RawFile() {
  if (handle_ == 0xFFFF) return;
  FilePack close{};
  close.func = OP_FILE_CLOSE;
  close.handle = handle_;
  EngineCall(&close);
}

bool RawFile::Open(const std::string& name) {
  name_ = name;
  FilePack open{};
  open.func = OP_FILE_OPEN;
  open.filename = name.c_str();
  open.mode = OPEN_READ | SHARE_DENY_NONE;
  if (EngineCall(&open) != 0) return Complain(name, StatusText(open.stat));
  // Stored before the seek, so that the destructor closes the file even when the seek fails.
  handle_ = open.handle;
  // Seeking to offset 0 from the end makes the engine return the file's length in offset.
  FilePack seek{};
  seek.func = OP_FILE_SEEK;
  seek.handle = handle_;
  seek.method = SEEK_FROM_END;
  if (EngineCall(&seek) != 0) return Complain(name, StatusText(seek.stat));
  size_ = seek.offset;
  return true;
}

// Makes two requests, a seek and then a read at the new position. Success does not mean that count
// bytes arrived: the caller must compare *got, which is set only when both requests succeed.
bool RawFile::ReadAt(uint32_t offset, void* buffer, uint16_t count,
                     uint16_t* got) {
  FilePack seek{};
  seek.func = OP_FILE_SEEK;
  seek.handle = handle_;
  seek.offset = offset;
  seek.method = SEEK_FROM_START;
  if (EngineCall(&seek) != 0) return Complain(name_, StatusText(seek.stat));
  FilePack read{};
  read.func = OP_FILE_READ;
  read.handle = handle_;
  read.buffer = buffer;
  read.count = count;
  if (EngineCall(&read) != 0) return Complain(name_, StatusText(read.stat));
  *got = read.count;
  return true;
}

DataFile::~DataFile() {
  if (handle_ != 0xFFFF) Close();
}

// Opens the file, asks for its report and then fetches one descriptor per field. If a later step
// fails, the handle is kept for the destructor to close, and fields_ may be only partly filled, so
// the object must not be used after false.
bool DataFile::Open(const std::string& name, uint16_t mode) {
  name_ = name;
  OpenDataPack open{};
  open.func = OP_OPEN_DATA;
  open.filename = name.c_str();
  open.mode = mode;
  if (EngineCall(&open) != 0) return Complain(name, StatusText(open.stat));
  handle_ = open.handle;
  StatPack stat{};
  stat.data.func = OP_STAT_DATA;
  stat.data.handle = handle_;
  if (EngineCall(&stat) != 0)
    return Complain(name, StatusText(stat.header.stat));
  report_ = stat.data;
  fields_.resize(report_.fieldcount);
  for (uint16_t i = 0; i < report_.fieldcount; ++i) {
    DescriptorPack get{};
    get.func = OP_GET_DESCRIPTOR;
    get.handle = handle_;
    // The engine counts fields from 1 and the vector from 0: field 1 goes to fields_[0].
    get.fieldno = static_cast<uint16_t>(i + 1);
    if (EngineCall(&get) != 0) return Complain(name, StatusText(get.stat));
    fields_[i] = get.descriptor;
  }
  return true;
}

bool DataFile::Close() {
  HandlePack close{};
  close.func = OP_CLOSE_DATA;
  close.handle = handle_;
  // Cleared before the call, so a close that fails is not tried again by the destructor.
  handle_ = 0xFFFF;
  if (EngineCall(&close) != 0) return Complain(name_, StatusText(close.stat));
  return true;
}

// The buffer is sized from the report that Open fetched, so Open must have succeeded first. It is
// zeroed on every call, and nothing of the previous record remains in it.
bool DataFile::ReadRecord(uint32_t recno, std::vector<uint8_t>* record) {
  record->assign(report_.reclength, 0);
  AccessPack get{};
  get.func = OP_GET_RECORD;
  get.handle = handle_;
  get.recno = recno;
  get.recbuffer = record->data();
  if (EngineCall(&get) != 0)
    return Complain(
        name_, "record " + std::to_string(recno) + ": " + StatusText(get.stat));
  return true;
}

bool DataFile::AddRecord(const std::vector<uint8_t>& record) {
  // The engine gets a copy, so the caller's record stays unchanged whatever is done to the buffer.
  // No length goes with it, so the caller must pass a full record.
  std::vector<uint8_t> copy = record;
  AccessPack add{};
  add.func = OP_ADD_RECORD;
  add.handle = handle_;
  add.recbuffer = copy.data();
  if (EngineCall(&add) != 0) return Complain(name_, StatusText(add.stat));
  return true;
}

IndexFile::~IndexFile() {
  if (handle_ != 0xFFFF) Close();
}

// The request carries the data file's handle, so data must be open before its index.
bool IndexFile::Open(const std::string& name, const DataFile& data,
                     uint16_t mode) {
  name_ = name;
  OpenIndexPack open{};
  open.func = OP_OPEN_INDEX;
  open.filename = name.c_str();
  open.mode = mode;
  open.datahandle = data.handle();
  if (EngineCall(&open) != 0) return Complain(name, StatusText(open.stat));
  handle_ = open.handle;
  return true;
}

bool IndexFile::Close() {
  HandlePack close{};
  close.func = OP_CLOSE_INDEX;
  close.handle = handle_;
  // As with a data file, the handle is given up even when the close fails.
  handle_ = 0xFFFF;
  if (EngineCall(&close) != 0) return Complain(name_, StatusText(close.stat));
  return true;
}

std::string FieldName(const FieldDescriptor& field) {
  const char* name = reinterpret_cast<const char*>(field.name);
  // The name may fill all 10 bytes with no zero after it, so the search for its end stops there; a
  // shorter name ends at its first zero.
  return std::string(name, strnlen(name, 10));
}

}  // namespace laidb
