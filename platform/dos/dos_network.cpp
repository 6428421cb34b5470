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
// A GlusterFS mount whose client keeps bytes, sizes or opens past another
// client's lock (what its .meta folder shows of its translators and mount
// options) is refused at open with 50: the engine would lose records there.
// A coherent one sends every write before the call returns, as a file of
// this machine's own file systems made remote by the setting does: their
// handles write through.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos/dos_internal.h"

namespace dos {

using internal::Fail;

namespace {

constexpr uint16_t kDriveRemote = 0x1000;   // device attribute word, bit 12
constexpr uint16_t kHandleRemote = 0x8000;  // device information word, bit 15
constexpr uint16_t kDriveC = 2;             // drive bits 0-5: 0 is A
constexpr long kFuseMagic = 0x65735546;

// The type of the mount of device, e.g. "fuse.sshfs", and where it is
// mounted; empty when unknown.
void MountOf(dev_t device, char (&type)[64],
             char (&point)[internal::kPathCapacity]) {
  type[0] = '\0';
  point[0] = '\0';
  FILE* info = std::fopen("/proc/self/mountinfo", "re");
  if (info == nullptr) return;
  char line[2 * internal::kPathCapacity];
  while (std::fgets(line, sizeof line, info) != nullptr) {
    unsigned major = 0, minor = 0;
    if (std::sscanf(line, "%*d %*d %u:%u %*s %4095s", &major, &minor, point) !=
        3)
      continue;
    if (makedev(major, minor) != device) continue;
    // The file system type follows the " - " separator.
    const char* dash = std::strstr(line, " - ");
    if (dash != nullptr) std::sscanf(dash + 3, "%63s", type);
    std::fclose(info);
    return;
  }
  point[0] = '\0';
  std::fclose(info);
}

bool Remote(long magic, dev_t device) {
  char type[64] = "";
  char point[internal::kPathCapacity];
  if (magic == kFuseMagic) MountOf(device, type, point);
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

Status EnterOpen(int fd, const struct stat& st, uint8_t access, uint8_t sharing,
                 bool writable) {
  struct statfs fs {};
  const bool fuse = fstatfs(fd, &fs) == 0 && fs.f_type == kFuseMagic;
  char type[64] = "";
  char point[kPathCapacity] = "";
  if (fuse) MountOf(st.st_dev, type, point);
  const char* forced = std::getenv("LAIRUN_REMOTE_FILES");
  const bool network = fuse || IsNetworkFileSystem(fs.f_type, type);
  bool remote = network;
  if (forced != nullptr && (forced[0] == '0' || forced[0] == '1'))
    remote = forced[0] == '1';
  const GlusterClient client =
      remote && std::strcmp(type, "fuse.glusterfs") == 0
          ? LookAtGlusterClient(point)
          : GlusterClient::kUnknown;
  if (client == GlusterClient::kCaching) return Fail(kCachingRemote);
  HandleEntry& entry = Layer().handles[fd];
  entry.open = true;
  entry.access = access;
  entry.sharing = sharing;
  entry.descriptor_writable = writable;
  entry.position = 0;
  entry.device = st.st_dev;
  entry.inode = st.st_ino;
  entry.held_locks.clear();
  entry.remote = remote;
  entry.unflushed = false;
  entry.writes_through =
      client == GlusterClient::kCoherent || (remote && !network);
  entry.companion = false;
  entry.guarded = false;
  entry.hint_counter = nullptr;
  ForgetCache(entry.cache);
  // No read-ahead on a remote file: a page read ahead could be answered
  // before another machine's write and land in the page cache after the
  // drop that was to keep it out (dos_locks.cpp, SystemRead).
  if (remote) (void)posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  ReadView& view = Layer().views[fd];
  view = ReadView{};
  view.refused = remote;
  view.device = st.st_dev;
  view.inode = st.st_ino;
  return 0;
}

GlusterClient LookAtGlusterClient(const char* mount_point) {
  // The client's graph of translators, as its .meta folder shows it: each
  // of these keeps bytes, attributes or opens on the client past another
  // client's lock.
  constexpr const char* kCaching[] = {
      "-write-behind", "-io-cache",    "-quick-read", "-read-ahead",
      "-md-cache",     "-open-behind", "-nl-cache",
  };
  const std::string meta = std::string(mount_point) + "/.meta";
  DIR* graph = opendir((meta + "/graphs/active").c_str());
  if (graph == nullptr) return GlusterClient::kUnknown;
  bool caching = false;
  while (const dirent* e = readdir(graph)) {
    const size_t length = std::strlen(e->d_name);
    for (const char* suffix : kCaching) {
      const size_t n = std::strlen(suffix);
      if (length > n && std::strcmp(e->d_name + length - n, suffix) == 0)
        caching = true;
    }
  }
  closedir(graph);
  // The mount's own options: sizes asked of the server at every use, and
  // no page cache on the client.
  std::string command;
  if (FILE* line = std::fopen((meta + "/cmdline").c_str(), "re")) {
    char chunk[512];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, line)) > 0)
      command.append(chunk, n);
    std::fclose(line);
  }
  for (const char* option :
       {"--attribute-timeout=0 ", "--direct-io-mode=enable "}) {
    if (command.find(option) == std::string::npos) caching = true;
  }
  return caching ? GlusterClient::kCaching : GlusterClient::kCoherent;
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
