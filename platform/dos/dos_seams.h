// dos_seams.h - test-only controls of the DOS services stand-in.
//
// Linked into the tests (library dos_seams), never into the programs. They
// reach the failure paths a real machine rarely shows: fail the n-th call of
// a kind, make a write short, shrink memory, report an older version, another
// country or code page, a refused collating table, a fixed date or a given
// environment. Reset() puts everything back to the machine's real behaviour.
#ifndef PLATFORM_DOS_DOS_SEAMS_H
#define PLATFORM_DOS_DOS_SEAMS_H

#include <cstdint>
#include <span>

#include "platform/dos/dos.h"

namespace dos::seams {

// The kinds of call that can be counted and failed.
enum class Call {
  kOpen,    // Open
  kCreate,  // CreateNew, CreateUnique
  kClose,
  kSeek,
  kRead,   // Read, ReadAt
  kWrite,  // Write, WriteAt (a count of 0 included)
  kDelete,
  kRename,
  kMakeDir,
  kLock,     // LockRegion, UnlockRegion
  kReserve,  // Reserve
  kCount_    // number of kinds
};

// Everything back to the machine's real behaviour; counters to 0.
void Reset();

// The n-th call of this kind from now on (1 = the next one) fails with status
// and does nothing. n = 0 cancels.
void FailNth(Call kind, uint32_t n, Status status);
// The n-th write from now on stores only keep bytes (fewer than asked) and
// reports that count, as a full disk does.
void ShortWriteNth(uint32_t n, uint32_t keep);
// Keeps the lock hint in the file at path (null: the file all programs
// share) from now on, so that a test's locks, and the counts a killed
// program leaves behind, neither reach nor come from other programs. Reset
// does not change it.
void UseLockHintFile(const char* path);
// The program kills itself (SIGKILL) just before its n-th file-changing call
// from now on (1 = the next one): a create, write, delete, rename, make
// directory or reserve, a write through a mapping included. n = 0 cancels.
// Reset cancels it too.
void KillBeforeChange(uint32_t n);
// File-changing calls made since the last Reset.
uint32_t ChangeCount();
// Writes of a server made since the last Reset to send the writes a remote
// file's program held back; the program kills itself (SIGKILL) just before
// its n-th such write from now on (1 = the next one). n = 0 cancels.
uint32_t HeldWritesSent();
void KillBeforeSend(uint32_t n);
// Calls of this kind made since the last Reset.
uint32_t CallCount(Call kind);
// Tries made since the last Reset by reads, writes and locks that had to ask
// whether another open holds a lock in their range (the first try and every
// retry). Reads and writes of a file nobody locks make none.
uint32_t LockProbeCount();
// Whether the layer works on the file of handle as on another machine's
// (LAIRUN_REMOTE_FILES, or a network or FUSE file system): tests that
// assert what only a local file shows skip on such a folder.
bool IsRemote(uint16_t handle);

// Memory: LargestFree() reports at most bytes; GlobalAlloc fails its n-th call
// from now with status (8 refused, 9 cannot be fixed in place).
void SetLargestFree(uint32_t bytes);
void FailAllocNth(uint32_t n, Status status);

// System answers.
void SetVersion(uint16_t version);
void SetDate(Date date);
void SetEnvironment(std::span<const char> block);  // copied
void SetCountry(uint16_t country, uint16_t codepage);
void FailCountryInfo(Status status);  // 0 cancels
void SetEnhancedMode(bool enhanced);
// Collating table request: refuse with status (0 cancels), or answer with
// another information identifier or size.
void FailCollateTable(Status status);
void SetCollateAnswerShape(uint8_t info_id, uint16_t size);

}  // namespace dos::seams

#endif  // PLATFORM_DOS_DOS_SEAMS_H
