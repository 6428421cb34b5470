// dos_network.cpp - the file-sharing installation check and the remote tests
// of drives and handles.
//
// Drives: 0 is the current one, the file system of the current directory;
// 3 (C) is the root file system; every other letter gives 15 (invalid
// drive). A drive or a handle is remote when its file system lies on another
// machine: NFS, SMB/CIFS, 9P, AFS, Ceph, Coda, NCP, or a FUSE mount of a
// network kind (sshfs, rclone and the like).
//
// For the layer's own work on an open file the rule is wider: every FUSE
// file system counts as remote too, since its bytes pass through a program
// that may keep them anywhere, and a setting forces the answer either way.
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos_internal.h"

namespace dos {

using internal::Fail;

namespace {

constexpr uint16_t kDriveRemote = 0x1000;   // device attribute word, bit 12
constexpr uint16_t kHandleRemote = 0x8000;  // device information word, bit 15
constexpr uint16_t kDriveC = 2;             // drive bits 0-5: 0 is A
constexpr long kFuseMagic = 0x65735546;

// The type of the mount of device, e.g. "fuse.sshfs"; empty when unknown.
void MountType(dev_t device, char (&type)[64]) {
  type[0] = '\0';
  FILE* info = std::fopen("/proc/self/mountinfo", "re");
  if (info == nullptr) return;
  char line[1024];
  while (std::fgets(line, sizeof line, info) != nullptr) {
    unsigned major = 0, minor = 0;
    if (std::sscanf(line, "%*d %*d %u:%u", &major, &minor) != 2) continue;
    if (makedev(major, minor) != device) continue;
    // The file system type follows the " - " separator.
    const char* dash = std::strstr(line, " - ");
    if (dash != nullptr) std::sscanf(dash + 3, "%63s", type);
    break;
  }
  std::fclose(info);
}

bool Remote(long magic, dev_t device) {
  char type[64] = "";
  if (magic == kFuseMagic) MountType(device, type);
  return internal::IsNetworkFileSystem(magic, type);
}

}  // namespace

uint16_t SharingInstalled() { return 0xFFFF; }

Status DriveAttributes(uint8_t drive, uint16_t* attributes) {
  const char* path = drive == 0 ? "." : drive == 3 ? "/" : nullptr;
  if (path == nullptr) return Fail(15);
  struct statfs fs {};
  struct stat st {};
  if (statfs(path, &fs) != 0 || stat(path, &st) != 0)
    return internal::FailErrno(errno, internal::Action::kOther, nullptr);
  *attributes = Remote(fs.f_type, st.st_dev) ? kDriveRemote : 0;
  return 0;
}

Status HandleInformation(uint16_t handle, uint16_t* information) {
  internal::HandleEntry* entry = internal::OpenEntry(handle);
  if (entry == nullptr) return Fail(6);
  struct statfs fs {};
  if (fstatfs(handle, &fs) != 0)
    return internal::FailErrno(errno, internal::Action::kOther, nullptr);
  *information = kDriveC;
  if (Remote(fs.f_type, entry->device)) *information |= kHandleRemote;
  return 0;
}

}  // namespace dos

namespace dos::internal {

void EnterOpen(int fd, const struct stat& st, uint8_t access, uint8_t sharing,
               bool writable) {
  HandleEntry& entry = Layer().handles[fd];
  entry.open = true;
  entry.access = access;
  entry.sharing = sharing;
  entry.descriptor_writable = writable;
  entry.position = 0;
  entry.device = st.st_dev;
  entry.inode = st.st_ino;
  entry.held_locks.clear();
  entry.unflushed = false;
  entry.companion = false;
  ForgetCache(entry.cache);
  const char* forced = std::getenv("LAIRUN_REMOTE_FILES");
  if (forced != nullptr && (forced[0] == '0' || forced[0] == '1')) {
    entry.remote = forced[0] == '1';
  } else {
    struct statfs fs {};
    entry.remote = fstatfs(fd, &fs) == 0 &&
                   (fs.f_type == kFuseMagic || Remote(fs.f_type, st.st_dev));
  }
  ReadView& view = Layer().views[fd];
  view = ReadView{};
  view.refused = entry.remote;
  view.device = st.st_dev;
  view.inode = st.st_ino;
}

bool IsNetworkFileSystem(long magic, const char* fuse_type) {
  constexpr long kNetworkMagic[] = {
      0x6969,                         // NFS
      0x517B,                         // SMB
      static_cast<long>(0xFF534D42),  // CIFS
      static_cast<long>(0xFE534D42),  // SMB2
      0x01021997,                     // 9P
      0x5346414F,                     // AFS
      0x6B414653,                     // kernel AFS
      0x00C36400,                     // Ceph
      0x73757245,                     // Coda
      0x564C,                         // NCP
  };
  for (long m : kNetworkMagic) {
    if (magic == m) return true;
  }
  if (magic != kFuseMagic || fuse_type == nullptr) return false;
  constexpr const char* kNetworkFuse[] = {
      "fuse.sshfs", "fuse.rclone",    "fuse.s3fs",      "fuse.gcsfuse",
      "fuse.davfs", "fuse.glusterfs", "fuse.curlftpfs", "fuse.smbnetfs",
  };
  for (const char* t : kNetworkFuse) {
    if (std::strcmp(fuse_type, t) == 0) return true;
  }
  return false;
}

}  // namespace dos::internal
