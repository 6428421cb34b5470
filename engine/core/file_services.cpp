// file_services.cpp - the engine's file services over the DOS stand-in.
//
// The stand-in plays the part of the critical-error guard: a device or medium
// error comes back from it as 19 to 39 with no prompt, and the program's own
// handling is untouched whether the call fails or not. What is left here is
// the engine's own rules: names are checked before the system sees them, a
// short write is 65534, and TMP is looked up in the environment block.
#include "engine/core/file_services.h"

#include <cstring>

#include "platform/dos/dos.h"

namespace engine {
namespace {

// A write's status: the system's failure, or 65534 when fewer bytes were
// stored than asked (those stay in the file). write runs the system call
// and reports the count it stored.
template <typename Write>
Status Stored(uint32_t count, Write write) {
  uint32_t written = 0;
  const Status status = write(&written);
  if (status != kOk) return status;
  return written < count ? Status{ERR_SHORT_WRITE} : kOk;
}

}  // namespace

bool FileNameValid(const char* name) {
  return name != nullptr && strnlen(name, kMaxFileName) < kMaxFileName;
}

Status FileCreateNew(const char* name) {
  if (!FileNameValid(name)) return ERR_PATH_NOT_FOUND;
  return dos::CreateNew(name);
}

Status FileCreateUnique(char* path, size_t capacity) {
  return dos::CreateUnique(path, capacity);
}

Status FileOpen(const char* name, uint8_t mode, uint16_t* handle) {
  if (!FileNameValid(name)) return ERR_PATH_NOT_FOUND;
  return dos::Open(name, mode, handle);
}

Status FileSeek(uint16_t handle, uint8_t method, int32_t distance,
                uint32_t* position) {
  return dos::Seek(handle, method, distance, position);
}

Status FileSize(uint16_t handle, uint32_t* size) {
  return dos::Size(handle, size);
}

Status FileRead(uint16_t handle, void* buffer, uint32_t count, uint32_t* read) {
  return dos::Read(handle, buffer, count, read);
}

Status FileWrite(uint16_t handle, const void* buffer, uint32_t count) {
  return Stored(count, [&](uint32_t* written) {
    return dos::Write(handle, buffer, count, written);
  });
}

Status FileReadAt(uint16_t handle, uint32_t offset, void* buffer,
                  uint32_t count, uint32_t* read) {
  return dos::ReadAt(handle, offset, buffer, count, read);
}

Status FileReadViewAt(uint16_t handle, uint32_t offset, void* buffer,
                      uint32_t count, uint32_t* read) {
  return dos::ReadViewAt(handle, offset, buffer, count, read);
}

void FilePrefetch(uint16_t handle, uint32_t offset, uint32_t count) {
  dos::PrefetchViewAt(handle, offset, count);
}

Status FileWriteViewAt(uint16_t handle, uint32_t offset, const void* buffer,
                       uint32_t count) {
  return Stored(count, [&](uint32_t* written) {
    return dos::WriteViewAt(handle, offset, buffer, count, written);
  });
}

Status FileWriteAt(uint16_t handle, uint32_t offset, const void* buffer,
                   uint32_t count) {
  return Stored(count, [&](uint32_t* written) {
    return dos::WriteAt(handle, offset, buffer, count, written);
  });
}

Status FileCheckRegion(uint16_t handle, uint32_t offset, uint32_t count) {
  return dos::CheckRegion(handle, offset, count);
}

Status FileReserve(uint16_t handle, uint32_t end) {
  return dos::Reserve(handle, end);
}

void CompanionName(const char* name, const char* suffix, char* out) {
  size_t at = 0;
  for (; at < kMaxFileName - 1 && name[at] != '\0'; ++at) out[at] = name[at];
  for (size_t i = 0; i < kCompanionSuffix && suffix[i] != '\0'; ++i)
    out[at++] = suffix[i];
  out[at] = '\0';
}

Status FileOpenCompanion(const char* name, bool create, uint16_t* handle,
                         bool* alone) {
  return dos::OpenCompanion(name, create, handle, alone);
}

Status FileShareCompanion(uint16_t handle) {
  return dos::ShareCompanion(handle);
}

Status FileSendCompanion(uint16_t handle) { return dos::SendCompanion(handle); }

Status FileGuardCompanion(uint16_t handle, uint16_t guard) {
  return dos::GuardCompanion(handle, guard);
}

Status FileHoldCompanionAlone(uint16_t handle, bool* alone) {
  return dos::HoldCompanionAlone(handle, alone);
}

Status FileCloseCompanion(uint16_t handle, const char* name) {
  return dos::CloseCompanion(handle, name);
}

Status FileIdentity(uint16_t handle, uint32_t* identity) {
  return dos::FileIdentity(handle, identity);
}

Status FileClose(uint16_t handle) { return dos::Close(handle); }

Status FileDelete(const char* name) {
  if (!FileNameValid(name)) return ERR_PATH_NOT_FOUND;
  return dos::Delete(name);
}

Status FileRename(const char* from, const char* to) {
  if (!FileNameValid(from) || !FileNameValid(to)) return ERR_PATH_NOT_FOUND;
  return dos::Rename(from, to);
}

Status FileMakeDir(const char* name) {
  if (!FileNameValid(name)) return ERR_PATH_NOT_FOUND;
  return dos::MakeDir(name);
}

bool TempDirectory(const char** value, size_t* length) {
  constexpr size_t kEntryLimit = 256;
  constexpr char kPrefix[] = "TMP=";
  constexpr size_t kPrefixLength = sizeof kPrefix - 1;
  const std::span<const char> block = dos::Environment();
  size_t at = 0;
  while (at < block.size() && block[at] != '\0') {
    const char* entry = block.data() + at;
    const size_t room = block.size() - at;
    const void* end = std::memchr(entry, '\0', room);
    const size_t entry_length =
        end ? static_cast<size_t>(static_cast<const char*>(end) - entry) : room;
    if (entry_length >= kPrefixLength &&
        std::memcmp(entry, kPrefix, kPrefixLength) == 0) {
      if (end == nullptr || entry_length >= kEntryLimit) return false;
      *value = entry + kPrefixLength;
      *length = entry_length - kPrefixLength;
      return true;
    }
    if (end == nullptr) return false;  // the block ends inside this entry
    at += entry_length + 1;
  }
  return false;
}

}  // namespace engine
