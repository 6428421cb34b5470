// dos_internal.h - what the units of the DOS services stand-in share.
//
// Owns the layer's one state record: the handle table, the extended error of
// the last failed call, the sharing-retry setting, the environment block
// built for Environment(), and the test seams. Nothing else in the layer is
// global. Only the layer's own files include this header.
//
// Invariants:
//  1. handles[h].open is true exactly while the layer holds descriptor h open;
//     the descriptor number is the handle (0 to 254).
//  2. An open entry's access is 0 (read), 1 (write) or 2 (read and write), its
//     sharing 0 to 4 (the DOS open-mode values); position fits 32 bits.
//  3. held_locks lists the ranges this handle holds as kernel region locks,
//     none overlapping another; each counts once in the shared lock hint.
//  4. A remote entry's view is refused from its open on: it never maps.
//  5. seams.armed is false unless a test set a failure, a short write or an
//     override; when false every seam check is one branch.
//  6. held writes are writes to remote files that write through, in the
//     order the program made them; each lies inside its handle's own lock
//     or is a companion's, and is already in the handle's kept pages.
#ifndef PLATFORM_DOS_DOS_INTERNAL_H
#define PLATFORM_DOS_DOS_INTERNAL_H

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_seams.h"

namespace dos::internal {

using seams::Call;
inline constexpr int kCallKinds = static_cast<int>(Call::kCount_);

// DOS access values of the open-mode byte (bits 0-2).
inline constexpr uint8_t kAccessRead = 0;
inline constexpr uint8_t kAccessWrite = 1;
inline constexpr uint8_t kAccessReadWrite = 2;

// DOS sharing values of the open-mode byte (bits 4-6).
inline constexpr uint8_t kShareCompatibility = 0;
inline constexpr uint8_t kShareDenyAll = 1;
inline constexpr uint8_t kShareDenyWrite = 2;
inline constexpr uint8_t kShareDenyRead = 3;
inline constexpr uint8_t kShareDenyNone = 4;

struct LockRange {
  uint32_t offset;
  uint32_t length;
};

// The pages of a remote file that a handle read inside its own locks
// (dos_remote_cache.cpp): page numbers, the bytes of each that exist, and
// 4 KiB of bytes for each, in the same order.
struct RemoteCache {
  std::vector<uint32_t> pages;
  std::vector<uint16_t> valid;
  std::vector<uint8_t> bytes;
};

struct HandleEntry {
  bool open;
  uint8_t access;
  uint8_t sharing;
  bool descriptor_writable;  // opened O_RDWR or O_WRONLY
  uint32_t position;
  dev_t device;
  ino_t inode;
  // The file lies on another machine (or a FUSE file system): no mapping,
  // no lock hint of this machine; written bytes are sent to the server
  // before a lock is given back, and cached ones dropped after one is taken.
  bool remote;
  bool unflushed;  // remote, and written since its bytes were last sent
  // Remote, and its client sends every write to the server before the call
  // returns (a GlusterFS client that was looked at): no flush needed.
  bool writes_through;
  bool companion;  // opened by OpenCompanion: never holds region locks
  // A companion written only by programs that hold its guard's file locked
  // whole (GuardCompanion): its pages are kept while guard holds that lock.
  bool guarded;
  uint16_t guard;
  ino_t guard_inode;
  // The file's counter in the shared lock hint, once a transfer looked it
  // up (null: not yet); reset by every open and by UseHintFile.
  uint32_t* hint_counter;
  std::vector<LockRange> held_locks;
  RemoteCache cache;  // remote only; empty while no lock is held
};

// A write to a remote file held back in this program (dos_remote_writes.cpp):
// its handle, where it goes, and where its bytes start in HeldWrites::bytes.
struct HeldWrite {
  uint16_t handle;
  ino_t inode;
  uint32_t offset;
  uint32_t length;
  size_t at;
};

struct HeldWrites {
  std::vector<HeldWrite> writes;
  std::vector<uint8_t> bytes;
  bool hooks_set;  // sent at the program's exit, forgotten in a child
};

struct SeamState {
  bool armed;
  std::array<uint32_t, kCallKinds> calls;    // counted whether armed or not
  std::array<uint32_t, kCallKinds> fail_at;  // call number that fails; 0 none
  std::array<Status, kCallKinds> fail_status;
  uint32_t short_write_at;  // write number that is cut short; 0 none
  uint32_t short_write_keep;
  uint32_t allocs;
  uint32_t fail_alloc_at;
  Status fail_alloc_status;
  bool largest_free_capped;
  uint32_t largest_free;
  bool version_set;
  uint16_t version;
  bool date_set;
  Date date;
  bool environment_set;
  std::vector<char> environment;
  bool country_set;
  uint16_t country;
  uint16_t codepage;
  Status fail_country;
  bool not_enhanced;
  Status fail_collate;
  bool collate_shape_set;
  uint8_t collate_info_id;
  uint16_t collate_size;
  uint32_t lock_probes;   // tries of a read, write or lock against others'
  uint32_t changes;       // file-changing calls, counted whether armed or not
  uint32_t kill_at;       // change number before which the program dies; 0 none
  uint32_t sends;         // writes sent to a server of held ones
  uint32_t kill_at_send;  // send number before which the program dies; 0 none
};

// A shared mapping of an open file (dos_view.cpp): kViewBytes of address
// space at base, the first mapped bytes of which map the file. It serves
// reads, and writes when writable, of bytes below known_size, the file's
// size when it was last asked (never above mapped); device and inode name
// the file it maps.
struct ReadView {
  uint8_t* base;  // null: no mapping
  bool writable;  // mapped for writing too (a writable descriptor)
  uint64_t mapped;
  uint64_t known_size;
  dev_t device;
  ino_t inode;
  bool refused;  // the system would not map this open: reads go to pread
};

struct LayerState {
  std::array<HandleEntry, kHandleLimit> handles;
  std::array<ReadView, kHandleLimit> views;
  // The view a copy is under way in (its base), or null; the SIGBUS handler
  // sets view_faulted when a page of it was gone and zeros took its place.
  uint8_t* view_copying;
  bool view_faulted;
  uint32_t view_page_bytes;  // the system's page size, once the handler is set
  bool view_handler_set;     // the SIGBUS handler of the views
  struct sigaction view_previous;  // the SIGBUS action it replaced
  ExtendedError last_error;
  uint16_t sharing_retries = 3;  // tries after the first that met a lock
  uint16_t sharing_delay = 1;    // delay count between tries, 1 ms each
  uint32_t unique_counter;       // varies the names CreateUnique tries
  bool wakes_held;               // between HoldWakes and ReleaseWakes
  // Slots of the hint file whose waiters ReleaseWakes wakes.
  std::vector<uint32_t> wakes_due;
  uint32_t* lock_hint;         // the shared counters, once mapped
  bool lock_hint_tried;        // mapping attempted (null after it: unusable)
  std::string lock_hint_path;  // empty: the file all programs share
  std::vector<char> environment;
  // Region locks held on remote files that write through: while there is
  // one, writes inside own locks and companions' writes are held.
  uint32_t remote_locks;
  HeldWrites held;
  SeamState seams;
};

// The one instance, constant-initialised, so that every call reaches it
// without an initialisation guard.
extern LayerState g_layer;
inline LayerState& Layer() { return g_layer; }

// The entry of an open handle, or null (6 is the caller's to report).
HandleEntry* OpenEntry(uint16_t handle);

// ---- Positioned transfers (dos_files.cpp)
// -------------------------------------

inline constexpr uint64_t kPositionLimit = 0xFFFFFFFFu;

// The bytes of a transfer of count at position that keep the position within
// 32 bits.
uint32_t FitTransfer(uint32_t position, uint32_t count);
// One pread or pwrite at the entry's position (retried when interrupted),
// which then advances by the bytes moved. A full disk makes a write short,
// not failed. Access, lock and seam checks are the caller's.
Status SystemRead(uint16_t handle, HandleEntry& entry, void* buffer,
                  uint32_t count, uint32_t* read);
Status SystemWrite(uint16_t handle, HandleEntry& entry, const void* buffer,
                   uint32_t count, uint32_t* written);

// Sends what the open fd wrote to the server when it is remote and wrote
// since the last time (dos_locks.cpp).
Status FlushToServer(int fd, HandleEntry& entry);

// ---- Held writes (dos_remote_writes.cpp) -----------------------------------

// Holds a write of count bytes at the entry's position instead of sending it
// (*held), when the entry is remote, writes through, and the write lies
// inside its own lock or is a companion's while this program holds a remote
// lock; a write of bytes the kept pages show the file holds already is
// dropped. Otherwise nothing is held and the caller writes at once, after
// SendHeldWrites.
[[nodiscard]] Status HoldWrite(uint16_t handle, HandleEntry& entry,
                               const void* buffer, uint32_t count, bool* held);
// Sends every held write to its server, in the order they were made;
// consecutive writes to one file go as one where their bytes meet or the
// kept pages know the bytes between. A failure forgets the rest (and every
// kept page of a remote file) and is the status.
[[nodiscard]] Status SendHeldWrites();
// Sends the held writes when one of them is to the file of entry.
[[nodiscard]] Status SendHeldWritesTo(const HandleEntry& entry);

// ---- Remote pages (dos_remote_cache.cpp) ----------------------------------

// A read of count bytes at the entry's position served from, and filling,
// the pages kept of a remote file: false when some byte lies outside the
// handle's own locks (the caller reads from the server). Else *status and
// *read are the read's, and the position advances as a read's does.
bool CachedRead(int fd, HandleEntry& entry, void* buffer, uint32_t count,
                uint32_t* read, Status* status);
// Whether the entry may keep pages now: a file's while it holds a lock, a
// guarded companion's while its guard holds one.
bool MayKeepPages(const HandleEntry& entry);
// Whether the pages kept show that the file holds these count bytes at
// offset already.
bool CacheHolds(const HandleEntry& entry, uint64_t offset, const void* buffer,
                uint32_t count);
// Copies the bytes of offset .. offset + count - 1 that the kept pages know
// to out (null: only asks); false when one of them is not known.
bool CacheCopy(const HandleEntry& entry, uint64_t offset, uint32_t count,
               uint8_t* out);
// Forgets the pages of every companion guarded by handle, and drops what
// this machine's page cache holds of them.
void ForgetGuardedCaches(uint16_t handle);
// Copies a write the handle made at offset into the pages kept.
void CacheWritten(RemoteCache& cache, uint64_t offset, const void* buffer,
                  uint32_t count);
void ForgetCache(RemoteCache& cache);

// ---- Read views (dos_view.cpp) ----------------------------------------------

// The view of handle, if mapped, knows the file reaches end: a plain write
// made it so.
void NoteViewExtent(uint16_t handle, uint32_t end);

// Unmaps the view of handle, if any; Close calls it.
void DropView(uint16_t handle);
// Makes every view of the file ask its size again before it serves a byte:
// called when the file is cut (a write of 0 bytes) and when a region lock is
// taken, the point where programs that share a file see each other's work.
void ForgetViewSizes(dev_t device, ino_t inode);

// Asks the file's size again for the view of handle, mapping the file first
// when it is not yet: called after the layer itself made the file longer
// (Reserve), so that writes up to the new end go through the view.
void LearnViewSize(uint16_t handle);

// ---- Errors (dos_errors.cpp) ----------------------------------------------

// What a system call was doing when it failed; decides the DOS number of the
// errno values that depend on it (EIO, ENOENT, EEXIST).
enum class Action {
  kOpen,
  kCreate,
  kRead,
  kWrite,
  kDelete,
  kRename,
  kMakeDir,
  kLock,
  kOther
};

// The DOS number of errno err for a call doing action; name (may be null) is
// the name the call used, to tell a missing file (2) from a missing
// directory (3).
Status DosErrorOf(int err, Action action, const char* name);
// Records code as the extended error of a failed call (class, action and
// locus from the DOS table) and returns it.
Status Fail(Status code);
// DosErrorOf, recorded like Fail.
Status FailErrno(int err, Action action, const char* name);

// ---- Names (dos_names.cpp) --------------------------------------------------

inline constexpr size_t kPathCapacity = 4096;
// Copies name into out with '\' turned into '/'; false when it does not fit.
[[nodiscard]] bool SystemName(const char* name, char (&out)[kPathCapacity]);
// Whether the directory part of a system name exists (true for a bare name).
bool ParentExists(const char* system_name);

// ---- Seams (checked here, set in dos_seams.cpp) ----------------------------

// Counts a call of kind; nonzero when a seam says it fails with that status.
Status SeamCall(Call kind);
// Bytes that a write of count bytes may store (count unless cut short).
uint32_t SeamWriteKeep(uint32_t count);

// ---- Sharing (dos_sharing.cpp)
// -----------------------------------------------

// Takes the sharing markers of a new open of descriptor fd with DOS access and
// sharing values, after checking them against every other open of the file.
// 0, or 32 on a conflict (the markers taken are given back), 36 when the
// kernel has no room for the markers (the caller closes fd, which releases
// what was taken).
[[nodiscard]] Status TakeSharing(int fd, bool readable, uint8_t access,
                                 uint8_t sharing);

// ---- Region locks (dos_locks.cpp)
// ----------------------------------------------

// 0 when no other open holds a lock over offset .. offset + count - 1 (after
// the sharing retries), else 33.
[[nodiscard]] Status CheckRegionAccess(uint16_t handle, HandleEntry& entry,
                                       uint64_t offset, uint32_t count);
// Whether offset .. offset + count - 1 lies inside one lock the entry holds.
bool InsideOwnLock(const HandleEntry& entry, uint64_t offset, uint64_t count);
// Forgets the locks of a handle whose descriptor was just closed (the kernel
// dropped them with it) and lowers the shared hint accordingly.
void ForgetLocks(HandleEntry& entry);
// Waits between two tries of an access that met another's lock.
void SharingDelay();

// ---- Network (dos_network.cpp)
// --------------------------------------------------

// Fills the fields every new open shares (the file's device and inode, the
// DOS access and sharing, the position and locks) and decides whether the
// file is remote: LAIRUN_REMOTE_FILES=1 or 0 in the environment forces it
// either way; otherwise a network or FUSE file system is remote. A remote
// entry's view is refused. A remote GlusterFS file whose client caches
// defeat the locks gives kCachingRemote, and the entry stays closed (the
// caller closes fd).
inline constexpr Status kCachingRemote = 50;  // network request not supported
[[nodiscard]] Status EnterOpen(int fd, const struct stat& st, uint8_t access,
                               uint8_t sharing, bool writable);
// What the GlusterFS client mounted at mount_point keeps past another
// client's lock, from its .meta folder: kCaching for a caching translator in
// its graph or a mount without --attribute-timeout=0 and
// --direct-io-mode=enable; kCoherent (every write on the server when the
// call returns) otherwise; kUnknown when there is no .meta to go by.
enum class GlusterClient { kCoherent, kCaching, kUnknown };
GlusterClient LookAtGlusterClient(const char* mount_point);

// Whether a file system of this statfs magic (and, for FUSE, this mount
// type such as "fuse.sshfs") lies on another machine.
bool IsNetworkFileSystem(long magic, const char* fuse_type);

// ---- Shared lock hint (dos_lock_hint.cpp)
// -------------------------------------

// A counter per file, shared by all programs: never below the number of
// region locks held on the file, so 0 means nobody holds one.
void HintRaise(dev_t device, ino_t inode);
void HintLower(dev_t device, ino_t inode);
// Whether the entry's file may hold a region lock; the counter's address is
// kept in the entry.
bool HintMayBeLocked(HandleEntry& entry);
// Whether the hint already says that nobody holds a region lock on the
// entry's local file: the common case of CheckRegionAccess, answered
// without a call once the counter's address is kept.
inline bool KnownUnlocked(const HandleEntry& entry) {
  return !entry.remote && entry.hint_counter != nullptr &&
         std::atomic_ref<uint32_t>(*entry.hint_counter)
                 .load(std::memory_order_seq_cst) == 0;
}
// HintLower for a lock that was held and is now given back: tells the
// programs of this machine that wait for a lock on the file, and wakes the
// first of them asleep (after ReleaseWakes while wakes are held).
void HintGiveBack(dev_t device, ino_t inode);

// A wait for another's lock on a file: its wake-up word in the hint file and
// what the word held when last read. word is null for a remote file (whose
// locks are given back on other machines too) or without a hint file: each
// wait then sleeps the whole delay.
struct UnlockWatch {
  uint32_t* word;
  uint32_t* waiting;  // the slot's count of waiters
  uint32_t seen;
  bool counted;  // counted among the waiters
};
// Reads the entry's word: called before the first try.
UnlockWatch WatchUnlocks(const HandleEntry& entry);
// Waits the sharing delay, less when a lock on the file is given back after
// the word was last read; reads it again for the next try.
void AwaitUnlock(UnlockWatch& watch);
// Leaves the waiters once the tries are over.
void EndWatch(UnlockWatch& watch);
// Keeps the hint in the file at path from now on (null: the shared one).
void UseHintFile(const char* path);

}  // namespace dos::internal

#endif  // PLATFORM_DOS_DOS_INTERNAL_H
