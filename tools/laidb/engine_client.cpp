// engine_client.cpp - the packs of the requests the tool makes, and the
// words for the statuses it reports.
#include "tools/laidb/engine_client.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

namespace laidb {

// Wraps engine requests as small classes: a method zeroes a pack, fills in func and its operands,
// passes it to EngineCall, and on a non-zero result turns the pack's stat into a message through
// StatusText and Complain. The open file lives in handle_, where 0xFFFF stands for none; a
// successful open sets it, and the destructors use it to decide whether a close is due. A Session
// has to be started before the other classes are used and must outlast them, since their
// destructors still make requests. A DataFile is opened before the IndexFile that borrows its
// handle.
bool Complain(const std::string& file, const std::string& message) {
  std::fprintf(stderr, "laidb: %s: %s\n", file.c_str(), message.c_str());
  return false;
}

namespace {

// The problem of an open that failed: a folder is named as what it is.
std::string OpenProblem(const std::string& name, uint16_t status) {
  struct stat st {};
  // A name that does not exist makes stat fail, so the engine's own status is reported for it.
  if (stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return "a folder, not a file";
  return StatusText(status);
}

}  // namespace

std::string StatusText(uint16_t status) {
  return std::string(EngineStatusText(status)) + " (status " +
         std::to_string(status) + ")";
}

Session::Session() {
  InitPack init{};
  init.func = OP_INIT;
  init.maxfiles = 1;
  started_ = EngineCall(&init) == 0;
  if (!started_) Complain("engine", "cannot start: " + StatusText(init.stat));
}

// An engine that did not start gets no exit request. The result is dropped because a destructor
// has no way to return it.
Session::~Session() {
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

bool RawFile::Open(const std::string& name, bool write) {
  name_ = name;
  FilePack open{};
  open.func = OP_FILE_OPEN;
  open.filename = name.c_str();
  // Writing shuts out other openers, so the same file must not be open elsewhere in the tool:
  // BuildIndex closes its IndexFile before it comes here.
  open.mode =
      write ? OPEN_READ_WRITE | SHARE_DENY_ALL : OPEN_READ | SHARE_DENY_NONE;
  if (EngineCall(&open) != 0)
    return Complain(name, OpenProblem(name, open.stat));
  handle_ = open.handle;
  FilePack seek{};
  seek.func = OP_FILE_SEEK;
  seek.handle = handle_;
  // With offset left at 0 this moves to the end of the file, and the position handed back in the
  // pack is the file's size.
  seek.method = SEEK_FROM_END;
  if (EngineCall(&seek) != 0) return Complain(name, StatusText(seek.stat));
  size_ = seek.offset;
  return true;
}

// Read and write packs are sent without an offset, so ReadAt and WriteAt call this first to set
// the position.
bool RawFile::Seek(uint32_t offset) {
  FilePack seek{};
  seek.func = OP_FILE_SEEK;
  seek.handle = handle_;
  seek.offset = offset;
  seek.method = SEEK_FROM_START;
  if (EngineCall(&seek) != 0) return Complain(name_, StatusText(seek.stat));
  return true;
}

bool RawFile::ReadAt(uint32_t offset, void* buffer, uint16_t count,
                     uint16_t* got) {
  // Reading past the end of the file is no failure here: *got is then smaller than count, and a
  // caller that needs the full count must compare the two, as ReadFully does.
  if (!Seek(offset)) return false;
  FilePack read{};
  read.func = OP_FILE_READ;
  read.handle = handle_;
  read.buffer = buffer;
  read.count = count;
  if (EngineCall(&read) != 0) return Complain(name_, StatusText(read.stat));
  *got = read.count;
  return true;
}

bool RawFile::WriteAt(uint32_t offset, const void* buffer, uint16_t count) {
  if (!Seek(offset)) return false;
  FilePack write{};
  write.func = OP_FILE_WRITE;
  write.handle = handle_;
  write.buffer = const_cast<void*>(buffer);
  write.count = count;
  if (EngineCall(&write) != 0) return Complain(name_, StatusText(write.stat));
  // A call that succeeds may still have written less, so the count handed back is compared. A
  // count of 0 passes, which BuildIndex relies on to cut the file at offset.
  if (write.count != count) return Complain(name_, StatusText(ERR_SHORT_WRITE));
  return true;
}

DataFile::~DataFile() {
  if (handle_ != 0xFFFF) Close();
}

bool DataFile::Open(const std::string& name, uint16_t mode) {
  name_ = name;
  OpenDataPack open{};
  open.func = OP_OPEN_DATA;
  open.filename = name.c_str();
  open.mode = mode;
  if (EngineCall(&open) != 0)
    return Complain(name, OpenProblem(name, open.stat));
  // The handle is stored before the report and descriptors are fetched, so the destructor can
  // close the file if either step fails.
  handle_ = open.handle;
  if (!Reread()) return false;
  fields_.resize(report_.fieldcount);
  for (uint16_t i = 0; i < report_.fieldcount; ++i) {
    DescriptorPack get{};
    get.func = OP_GET_DESCRIPTOR;
    get.handle = handle_;
    // The engine numbers fields from 1: fields_[0] receives field 1.
    get.fieldno = static_cast<uint16_t>(i + 1);
    if (EngineCall(&get) != 0) return Complain(name, StatusText(get.stat));
    fields_[i] = get.descriptor;
  }
  return true;
}

// Refreshes report_ but not fields_. If the request fails, the earlier report stays in place.
bool DataFile::Reread() {
  StatPack stat{};
  stat.data.func = OP_STAT_DATA;
  stat.data.handle = handle_;
  if (EngineCall(&stat) != 0)
    return Complain(name_, StatusText(stat.header.stat));
  report_ = stat.data;
  return true;
}

bool DataFile::Close() {
  HandlePack close{};
  close.func = OP_CLOSE_DATA;
  close.handle = handle_;
  // The handle is forgotten before the outcome is known, so a failed close is not tried again by
  // the destructor.
  handle_ = 0xFFFF;
  if (EngineCall(&close) != 0) return Complain(name_, StatusText(close.stat));
  return true;
}

bool DataFile::ReadRecord(uint32_t recno, std::vector<uint8_t>* record) {
  // The buffer takes its size from the last report, deletion mark included, and must be that large
  // before the engine fills it.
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
  // The pack takes a non-const pointer, so the engine works on a copy and the caller's record
  // stays as it was. report_ keeps the old count until Reread.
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

bool IndexFile::Open(const std::string& name, const DataFile& data,
                     uint16_t mode) {
  name_ = name;
  OpenIndexPack open{};
  open.func = OP_OPEN_INDEX;
  open.filename = name.c_str();
  open.mode = mode;
  // The index is tied to this data file, which therefore has to be open already.
  open.datahandle = data.handle();
  if (EngineCall(&open) != 0)
    return Complain(name, OpenProblem(name, open.stat));
  handle_ = open.handle;
  return true;
}

bool IndexFile::Report(StatIndexPack* report) const {
  StatPack stat{};
  stat.index.func = OP_STAT_INDEX;
  stat.index.handle = handle_;
  if (EngineCall(&stat) != 0)
    return Complain(name_, StatusText(stat.header.stat));
  *report = stat.index;
  return true;
}

bool IndexFile::Close() {
  HandlePack close{};
  close.func = OP_CLOSE_INDEX;
  close.handle = handle_;
  handle_ = 0xFFFF;
  if (EngineCall(&close) != 0) return Complain(name_, StatusText(close.stat));
  return true;
}

std::string FieldName(const FieldDescriptor& field) {
  const char* name = reinterpret_cast<const char*>(field.name);
  // A name that fills the 10 bytes may have no NUL, so the scan is bounded.
  return std::string(name, strnlen(name, 10));
}

}  // namespace laidb
