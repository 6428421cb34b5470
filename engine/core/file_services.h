// file_services.h - the only way the engine touches disk.
//
// Each service runs its system function under the critical-error guard: a
// device or medium error comes back as 19 to 39 with no prompt, every other
// failure as its DOS number. Handles are the system's own file handles; the
// services neither consult nor change the engine's open-file table. No
// service commits data to disk: "flushing" a header means writing it.
//
// A file name is a NUL-terminated string of at most 80 bytes including the
// terminator; a name with no terminator within 80 bytes is refused with 3
// (path not found) before the system sees it, and nothing beyond those 80
// bytes is read.
#ifndef ENGINE_CORE_FILE_SERVICES_H
#define ENGINE_CORE_FILE_SERVICES_H

#include <cstddef>
#include <cstdint>

#include "engine/core/status.h"

namespace engine {

inline constexpr size_t kMaxFileName = 80;  // bytes, terminator included

// Whether name is non-null and has a terminator within kMaxFileName bytes.
bool FileNameValid(const char* name);

// Creates a new empty file with normal attributes and closes it; 80 if the
// name exists (the existing file is untouched).
[[nodiscard]] Status FileCreateNew(const char* name);

// path holds a directory that ends with a backslash, and has room for 13
// more bytes. On success it holds the full name of a new, empty, closed file.
// Runs without the critical-error guard.
[[nodiscard]] Status FileCreateUnique(char* path, size_t capacity);

// Opens an existing file with a DOS open-mode byte.
[[nodiscard]] Status FileOpen(const char* name, uint8_t mode, uint16_t* handle);

// Moves the position (method 0 start, 1 current, 2 end); *position gets the
// new position.
[[nodiscard]] Status FileSeek(uint16_t handle, uint8_t method, int32_t distance,
                              uint32_t* position);

// Length of the file; the position is unchanged.
[[nodiscard]] Status FileSize(uint16_t handle, uint32_t* size);

// Reads up to count bytes; *read may be below count at the end of the file,
// which is not an error.
[[nodiscard]] Status FileRead(uint16_t handle, void* buffer, uint32_t count,
                              uint32_t* read);

// Writes count bytes; 65534 when fewer were stored (those stay in the file).
// A count of 0 sets the file's length to the position.
[[nodiscard]] Status FileWrite(uint16_t handle, const void* buffer,
                               uint32_t count);

// Seek to offset from the start and read or write, as one system call. Same
// results as FileSeek followed by FileRead or FileWrite.
[[nodiscard]] Status FileReadAt(uint16_t handle, uint32_t offset, void* buffer,
                                uint32_t count, uint32_t* read);
[[nodiscard]] Status FileWriteAt(uint16_t handle, uint32_t offset,
                                 const void* buffer, uint32_t count);
// FileReadAt and FileWriteAt through a shared mapping of the file where the
// platform can (dos::ReadViewAt, dos::WriteViewAt): the same results,
// usually without a system call.
[[nodiscard]] Status FileReadViewAt(uint16_t handle, uint32_t offset,
                                    void* buffer, uint32_t count,
                                    uint32_t* read);
[[nodiscard]] Status FileWriteViewAt(uint16_t handle, uint32_t offset,
                                     const void* buffer, uint32_t count);
// A hint that FileReadViewAt will soon read count bytes at offset
// (dos::PrefetchViewAt); no effect on the file, never fails.
void FilePrefetch(uint16_t handle, uint32_t offset, uint32_t count);

// 0 when reads and writes of count bytes at offset would meet no other
// program's lock (33 when they would, after the sharing retries); nothing
// is read or written.
[[nodiscard]] Status FileCheckRegion(uint16_t handle, uint32_t offset,
                                     uint32_t count);

// Makes the file at least end bytes long with disk blocks set aside for the
// new bytes (zeros), so that writes up to end through FileWriteViewAt need
// no system call and cannot meet a full disk; never shortens the file. On
// failure (a full disk, a file system that cannot set blocks aside, another
// program's lock over the new bytes) the length is as it was.
[[nodiscard]] Status FileReserve(uint16_t handle, uint32_t end);

// Companion files (dos.h): work files beside a file of the engine's, shared
// by every program that uses that file and found by name: the file's name
// and a suffix of at most kCompanionSuffix characters.
inline constexpr size_t kCompanionSuffix = 8;
inline constexpr size_t kCompanionNameCapacity =
    kMaxFileName + kCompanionSuffix;
// Puts name followed by suffix into out (kCompanionNameCapacity bytes).
void CompanionName(const char* name, const char* suffix, char* out);
// Opens (with create, creates) the companion; *alone when no other open of
// it is present, which then stays so until FileShareCompanion.
[[nodiscard]] Status FileOpenCompanion(const char* name, bool create,
                                       uint16_t* handle, bool* alone);
[[nodiscard]] Status FileShareCompanion(uint16_t handle);
// Sends what this open of the companion wrote to a remote file's server.
[[nodiscard]] Status FileSendCompanion(uint16_t handle);
// The companion open as handle is written only under the whole lock of the
// file open as guard (or by its opener alone): what a remote one holds may
// be kept while guard holds that lock.
[[nodiscard]] Status FileGuardCompanion(uint16_t handle, uint16_t guard);
// Holds the companion alone again when no other open is present (*alone).
[[nodiscard]] Status FileHoldCompanionAlone(uint16_t handle, bool* alone);
// Closes the companion, deleting it when no other open is present.
[[nodiscard]] Status FileCloseCompanion(uint16_t handle, const char* name);
// A number naming the file of handle, the same for every open of it.
[[nodiscard]] Status FileIdentity(uint16_t handle, uint32_t* identity);

[[nodiscard]] Status FileClose(uint16_t handle);
[[nodiscard]] Status FileDelete(const char* name);
[[nodiscard]] Status FileRename(const char* from, const char* to);
[[nodiscard]] Status FileMakeDir(const char* name);

// The value of TMP: the entry of the environment whose first four characters
// are exactly "TMP=". False when there is none (the walk also ends at an
// entry that has no terminator within 256 characters). *value points into
// the environment and stays valid until the environment changes.
bool TempDirectory(const char** value, size_t* length);

}  // namespace engine

#endif  // ENGINE_CORE_FILE_SERVICES_H
