// dos.h - the DOS services the engine stands on, provided over POSIX.
//
// This header is the layer's whole interface. It keeps the DOS numbering and
// behaviour: every call returns 0 or a DOS extended error number (1 to 89,
// 19 to 39 for device and medium errors, as the critical-error guard gives
// them, with no prompt). errno is mapped onto these numbers in one place.
//
// Owns:
//  - the table of handles the layer opened (0 to 254), each with its own file
//    position, access mode and sharing mode. A handle the layer did not open
//    is unknown (6), so standard input and output cannot be closed through it;
//  - the sharing rules between all opens of a file, in this program and in
//    others: a conflicting open fails with 32;
//  - the region locks of the lock requests (exact ranges, mandatory for
//    other opens: their reads and writes inside a held range fail with 33
//    once the retries set by SetSharingRetry are spent);
//  - the extended error information of the most recent failed call;
//  - the environment block, date, version, break vectors, memory and country
//    settings the engine asks for.
//
// Invariants:
//  - a file position is the layer's own and is moved only by Seek, Read,
//    Write and their positioned forms; reads and writes are one system call;
//  - Read and Write never fail for a short transfer: they report the count;
//  - names use '\' or '/' as separator; otherwise they are used as given.
//
// Caveats:
//  - locks belong to the open that took them and end when it is closed or the
//    program ends; no lock survives its program.
//  - A forked child shares its parent's open files: their locks and sharing
//    modes stay in force until both programs have closed them (or ended).
//  - The layer keeps a small file of lock counters in /dev/shm that every
//    program using it shares; without it every read and write asks the
//    kernel about locks, which is correct but slower.
//  - A file on another machine (a network file system, or any FUSE one; the
//    environment variable LAIRUN_REMOTE_FILES=1 or 0 forces the answer
//    either way for every open) is shared with programs that this machine's
//    memory never meets: it is never mapped (the view calls take the system
//    calls), its reads and writes outside the handle's own locks ask the
//    file system's locks every time, what the handle wrote is flushed to
//    the server before it gives a lock back (an extra round trip when it
//    wrote), and what this machine cached of it is dropped when it takes
//    one. Closing a descriptor releases the process's POSIX record locks of
//    that file: a program that takes its own (not open-file-description)
//    locks on such a file loses them at the flush.
//  - On a file system without locks there is no sharing and no region lock
//    (1), as on DOS without SHARE.
//  - Not thread-safe; the engine is single-threaded.
#ifndef PLATFORM_DOS_DOS_H
#define PLATFORM_DOS_DOS_H

#include <cstddef>
#include <cstdint>
#include <span>

namespace dos {

using Status = uint16_t;

// Handles are numbers 0 to 254; the layer never hands out a larger one.
inline constexpr uint16_t kHandleLimit = 255;

// ---- Files by handle -------------------------------------------------------

// Opens an existing file with a DOS open-mode byte (access in bits 0-2:
// 0 read, 1 write, 2 read and write; sharing in bits 4-6: 0 compatibility,
// 1 deny all, 2 deny write, 3 deny read, 4 deny none). Undefined access or
// sharing values give 12; a sharing conflict 32. On success *handle is set.
[[nodiscard]] Status Open(const char* name, uint8_t mode, uint16_t* handle);

// Creates a file that must not exist yet (80 if it does), with normal
// attributes, and closes it again at once.
[[nodiscard]] Status CreateNew(const char* name);

// path holds a directory name that ends with a separator, with room for at
// least 13 more bytes within capacity. Creates a new empty file with a name
// the layer makes unique, closes it and appends that name to path.
[[nodiscard]] Status CreateUnique(char* path, size_t capacity);

[[nodiscard]] Status Close(uint16_t handle);

// Moves the handle's position: method 0 from the start, 1 from the current
// position, 2 from the end (another method gives 1). From the start the
// distance is taken as an unsigned 32-bit position. A resulting position
// below 0 or beyond 32 bits gives 25 and leaves the position as it was; a
// position past the end is allowed.
[[nodiscard]] Status Seek(uint16_t handle, uint8_t method, int32_t distance,
                          uint32_t* position);

// Reads up to count bytes at the handle's position and advances it.
[[nodiscard]] Status Read(uint16_t handle, void* buffer, uint32_t count,
                          uint32_t* read);

// Writes count bytes at the handle's position and advances it. A count of 0
// sets the file's length to the position. *written may be below count on a
// full disk; that is not an error here.
[[nodiscard]] Status Write(uint16_t handle, const void* buffer, uint32_t count,
                           uint32_t* written);

// Seek to offset from the start, then Read or Write: one system call.
[[nodiscard]] Status ReadAt(uint16_t handle, uint32_t offset, void* buffer,
                            uint32_t count, uint32_t* read);
[[nodiscard]] Status WriteAt(uint16_t handle, uint32_t offset,
                             const void* buffer, uint32_t count,
                             uint32_t* written);

// ReadAt and WriteAt through a shared mapping of the file where they can
// (dos_view.cpp): the same results, position, seam counts and lock checks,
// without a system call when the bytes lie below the file's size as last
// seen. The size is asked again when a transfer reaches past it, after the
// file is cut through this layer and after a region lock is taken, so that
// programs that lock around their changes see exactly what ReadAt and
// WriteAt would give. Writes that extend the file always go to WriteAt's
// system call. Caveat: a file cut by another program that takes no lock can
// show zeros in the page that holds its new end until the next size check.
[[nodiscard]] Status ReadViewAt(uint16_t handle, uint32_t offset, void* buffer,
                                uint32_t count, uint32_t* read);
[[nodiscard]] Status WriteViewAt(uint16_t handle, uint32_t offset,
                                 const void* buffer, uint32_t count,
                                 uint32_t* written);
// A hint that offset .. offset + count - 1 of handle will be read through
// the view soon: its cache lines are asked for now, so that the read finds
// them on hand. No system call, no seam, no fault, no effect on the file or
// the position; nothing happens when the bytes are not in the view.
void PrefetchViewAt(uint16_t handle, uint32_t offset, uint32_t count);

// Makes the file at least end bytes long, with disk blocks set aside for
// every byte up to end (dos_reserve.cpp): a full disk shows here rather than
// in a later write through the view, and the view of the handle serves
// writes up to the new length. A file already that long is left as it is;
// the length never shrinks, and on failure it is as it was. The range added
// is checked against other opens' locks like a write; the position is
// unchanged. Counted and failed as seams::Call::kReserve.
[[nodiscard]] Status Reserve(uint16_t handle, uint32_t end);

// Length of the file in bytes; the position is unchanged.
[[nodiscard]] Status Size(uint16_t handle, uint32_t* size);

// ---- Files by name ---------------------------------------------------------

[[nodiscard]] Status Delete(const char* name);
// The new name may lie in another directory of the same file system; another
// file system gives 17. As in DOS, an existing file is never replaced: a new
// name that exists gives 5.
[[nodiscard]] Status Rename(const char* from, const char* to);
// An existing name gives 5, as in DOS.
[[nodiscard]] Status MakeDir(const char* name);

// ---- Companion files -------------------------------------------------------
//
// A companion is a work file that the programs using one of their files share
// beside it (an index's journal, a pack's copy), found by its name. Every
// open of a companion holds a presence mark: an open-file-description lock
// on a byte far beyond any data, which the system gives back when the open is
// closed or its program ends, however it ends. An open that meets no other
// presence holds its mark alone, so that it knows no living program uses the
// companion, and nobody else can open it until that open shares its mark.

// Opens the companion name for reading and writing, deny none, creating it
// when create is set and it does not exist (2 when it is not set). *alone is
// true when no other open of the file holds a presence mark; the open then
// holds its mark alone until ShareCompanion or CloseCompanion. Meeting an
// open that holds its mark alone is tried again as a sharing conflict is, and
// for at least 2 seconds (32 once both are spent). An open that finds its file
// deleted by a closing user under its name opens the name again. Counted and
// failed as seams::Call::kOpen, and as kCreate when it makes the file.
[[nodiscard]] Status OpenCompanion(const char* name, bool create,
                                   uint16_t* handle, bool* alone);
// Shares the mark of an open that holds it alone.
[[nodiscard]] Status ShareCompanion(uint16_t handle);
// Sends what this open of a companion wrote to the server of a file on
// another machine (nothing for a local one), with every write this program
// held back before it: a companion holds no region locks, so a journal that
// the next holder of its file's lock must read whole is sent before that
// lock is given back, and its old images before the bytes they save are
// overwritten.
[[nodiscard]] Status SendCompanion(uint16_t handle);
// Says that the companion open as handle is written only by programs that
// hold the file open as guard locked whole (from byte 0 over 2^31 - 1 bytes
// or more), or that hold its mark alone: while guard holds such a lock, what
// this program read and wrote of a remote companion is kept, as a file's
// own locked bytes are.
[[nodiscard]] Status GuardCompanion(uint16_t handle, uint16_t guard);
// Tries to hold the mark of handle alone again: *alone tells whether no
// other open holds one now (it stays alone until shared or closed).
[[nodiscard]] Status HoldCompanionAlone(uint16_t handle, bool* alone);
// Closes the companion; when no other open holds a presence mark, deletes
// name first (counted and failed as seams::Call::kDelete; a failed delete
// leaves the file, and the handle is closed all the same).
[[nodiscard]] Status CloseCompanion(uint16_t handle, const char* name);
// A number that names the file of handle among the files of the machine
// (from its device and inode), the same for every open of that file; for a
// file on another machine (from its inode alone) the same on every machine
// that mounts it.
[[nodiscard]] Status FileIdentity(uint16_t handle, uint32_t* identity);

// ---- Region locks and network ----------------------------------------------

// Locks offset .. offset + length - 1 of the handle's file. A range that
// overlaps any held lock, the caller's own included, gives 33 (after the
// sharing retries when the lock is another open's); a length of 0 gives 1.
[[nodiscard]] Status LockRegion(uint16_t handle, uint32_t offset,
                                uint32_t length);
// 0 when reads and writes of offset .. offset + length - 1 through handle
// would meet no other open's lock, else 33 (after the sharing retries, as
// such a read or write would). Nothing is read or written; the position is
// unchanged.
[[nodiscard]] Status CheckRegion(uint16_t handle, uint32_t offset,
                                 uint32_t length);
// Unlocks a range that this handle locked with exactly these values (33
// otherwise).
[[nodiscard]] Status UnlockRegion(uint16_t handle, uint32_t offset,
                                  uint32_t length);
// Between HoldWakes and ReleaseWakes, the programs that wait for a lock this
// program gives back are woken only at ReleaseWakes: a caller giving back
// several locks in a row lets the waiters go on once all are free, rather
// than take the first and then wait for the rest.
void HoldWakes();
void ReleaseWakes();

// File-sharing installation check: 0xFFFF installed, 0 not installed, 1 not
// installed and not installable.
uint16_t SharingInstalled();

// Device attribute word of a drive (0 = the current one; 1 = A, ...): bit 12
// set when the drive is remote. 15 for a drive that does not exist.
[[nodiscard]] Status DriveAttributes(uint8_t drive, uint16_t* attributes);
// Device information word of a handle: bit 15 set when the file is remote.
[[nodiscard]] Status HandleInformation(uint16_t handle, uint16_t* information);
// Sets how often (retries) and how long (delay count) a read, write, lock or
// open that meets another program's lock is tried again before it fails.
// A delay count is 1 ms; 0 is taken as 1. The start values are 3 and 1.
[[nodiscard]] Status SetSharingRetry(uint16_t retries, uint16_t delay);

// ---- Extended error ---------------------------------------------------------

struct ExtendedError {
  uint16_t code;  // 0 when no call has failed
  uint8_t error_class;
  uint8_t action;
  uint8_t locus;
};
// Information on the most recent failed call of this layer.
ExtendedError LastError();

// ---- System ----------------------------------------------------------------

// DOS version: major in the high byte, minor in the low byte (3.30 or later).
uint16_t Version();

struct Date {
  uint16_t year;  // e.g. 2026
  uint8_t month;  // 1 to 12
  uint8_t day;    // 1 to 31
};
// Today's local date.
Date Today();

// Asks for 255 open files; 0 on success.
[[nodiscard]] Status SetHandleCount(uint16_t count);

// The program's environment as a DOS environment block: entries "NAME=value"
// back to back, each ended by a NUL, the block closed by an empty entry. The
// span covers the whole block, closing NUL included.
std::span<const char> Environment();

// ---- Break handling
// ----------------------------------------------------------

enum class BreakKey { kCtrlBreak = 0, kCtrlC = 1 };

// An interrupt vector: the handler in force for one break key, as an opaque
// value that can be put back later.
struct Vector {
  alignas(8) unsigned char bytes[256];
};
void GetBreakVector(BreakKey key, Vector* vector);
void SetBreakVector(BreakKey key, const Vector& vector);
// The vector of the engine's own handler, which does nothing, so that the key
// is ignored.
void IgnoringVector(Vector* vector);
// Whether vector is the engine's own do-nothing handler.
bool IsIgnoringVector(const Vector& vector);

// ---- Memory
// -------------------------------------------------------------------

// Zero-filled global memory, fixed in place. 8 when refused, 9 when it cannot
// be fixed in place (a test seam only).
[[nodiscard]] Status GlobalAlloc(uint32_t bytes, void** block);
void GlobalFree(void* block);
// Bytes of the largest block that GlobalAlloc could hand out now.
uint32_t LargestFree();

// ---- Country and collation
// ------------------------------------------------------

// The current country code and code page (extended country information).
// Nonzero when the system refuses the request.
[[nodiscard]] Status CountryInfo(uint16_t* country, uint16_t* codepage);

// Answer of the "get collating sequence table" request.
struct CollateAnswer {
  uint8_t info_id;  // 6 for a collating table
  uint16_t size;    // number of entries
  uint8_t table[256];
};
// Whether the system's own tables are reachable in the current mode.
bool EnhancedMode();
// Nonzero when the system refuses the request (no table for that country and
// code page).
[[nodiscard]] Status CollateTable(uint16_t country, uint16_t codepage,
                                  CollateAnswer* answer);

}  // namespace dos

#endif  // PLATFORM_DOS_DOS_H
