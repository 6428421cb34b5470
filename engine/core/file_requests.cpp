// file_requests.cpp - requests 100 to 110: the file services through packs.
//
// Handles here are the system's own; nothing is entered in the engine's
// open-file table. Two refusals guard the engine's own state: a null buffer
// with a nonzero count gives 236, and request 107 does not close a handle the
// engine holds open as a data or index file (6), since the engine would go on
// writing headers to whatever file the system gave that number next.
#include "engine/core/engine_call.h"
#include "engine/core/engine_state.h"
#include "engine/core/file_services.h"
#include "engine/core/request_handlers.h"

namespace engine {
namespace {

FilePack* AsFilePack(void* raw) { return static_cast<FilePack*>(raw); }

uint16_t Finish(FilePack* pack, Status status) {
  return status == kOk ? kOk : FailPack(pack, status);
}

}  // namespace

uint16_t RequestFileDelete(void* raw) {
  FilePack* pack = AsFilePack(raw);
  return Finish(pack, FileDelete(pack->filename));
}

uint16_t RequestFileRename(void* raw) {
  FilePack* pack = AsFilePack(raw);
  return Finish(pack, FileRename(pack->filename, pack->newname));
}

uint16_t RequestFileCreate(void* raw) {
  FilePack* pack = AsFilePack(raw);
  return Finish(pack, FileCreateNew(pack->filename));
}

uint16_t RequestFileOpen(void* raw) {
  FilePack* pack = AsFilePack(raw);
  uint16_t handle = 0;
  const Status status =
      FileOpen(pack->filename, static_cast<uint8_t>(pack->mode), &handle);
  if (status == kOk) pack->handle = handle;
  return Finish(pack, status);
}

uint16_t RequestFileSeek(void* raw) {
  FilePack* pack = AsFilePack(raw);
  uint32_t position = 0;
  const Status status =
      FileSeek(pack->handle, static_cast<uint8_t>(pack->method),
               static_cast<int32_t>(pack->offset), &position);
  if (status == kOk) pack->offset = position;
  return Finish(pack, status);
}

uint16_t RequestFileRead(void* raw) {
  FilePack* pack = AsFilePack(raw);
  if (pack->buffer == nullptr && pack->count != 0)
    return FailPack(pack, ERR_NO_RECORD_BUFFER);
  uint32_t read = 0;
  const Status status =
      FileRead(pack->handle, pack->buffer, pack->count, &read);
  if (status == kOk) pack->count = static_cast<uint16_t>(read);
  return Finish(pack, status);
}

uint16_t RequestFileWrite(void* raw) {
  FilePack* pack = AsFilePack(raw);
  if (pack->buffer == nullptr && pack->count != 0)
    return FailPack(pack, ERR_NO_RECORD_BUFFER);
  return Finish(pack, FileWrite(pack->handle, pack->buffer, pack->count));
}

uint16_t RequestFileClose(void* raw) {
  FilePack* pack = AsFilePack(raw);
  if (OpenFile(pack->handle) != nullptr)
    return FailPack(pack, ERR_INVALID_HANDLE);
  return Finish(pack, FileClose(pack->handle));
}

uint16_t RequestFileAccess(void* raw) {
  FilePack* pack = AsFilePack(raw);
  uint16_t handle = 0;
  Status status =
      FileOpen(pack->filename, static_cast<uint8_t>(pack->mode), &handle);
  if (status == kOk) status = FileClose(handle);
  return Finish(pack, status);
}

uint16_t RequestFileExpand(void* raw) {
  FilePack* pack = AsFilePack(raw);
  uint32_t length = 0;
  Status status = FileSeek(pack->handle, SEEK_FROM_END, 0, &length);
  if (status != kOk) return FailPack(pack, status);
  const uint64_t target = static_cast<uint64_t>(length) + pack->offset;
  if (target > UINT32_MAX) return FailPack(pack, ERR_SEEK_ERROR);
  uint32_t position = 0;
  status =
      FileSeek(pack->handle, SEEK_FROM_START,
               static_cast<int32_t>(static_cast<uint32_t>(target)), &position);
  if (status == kOk) status = FileWrite(pack->handle, nullptr, 0);
  return Finish(pack, status);
}

uint16_t RequestFileMakeDir(void* raw) {
  FilePack* pack = AsFilePack(raw);
  return Finish(pack, FileMakeDir(pack->filename));
}

}  // namespace engine
