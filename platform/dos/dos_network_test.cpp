// The remote tests of drives and handles.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dos_internal.h"
#include "platform/dos/dos_test_support.h"

namespace {

using dos_testing::DosTest;

// Checks how drives, open handles and GlusterFS mounts are told apart as local or remote. The
// drive and handle tests ask the machine they run on, so they accept either answer for the remote
// bit and compare the two calls with each other. The other tests need no network mount: one passes
// magic numbers and type names straight in, the other builds a .meta folder on disk for the
// GlusterFS check to read.
class DosNetworkTest : public DosTest {};

TEST_F(DosNetworkTest, DrivesAreTheCurrentOneAndCOthersAreInvalid) {
  for (uint8_t drive : {0, 3}) {
    SCOPED_TRACE(+drive);
    uint16_t attributes = 0xFFFF;
    EXPECT_EQ(dos::DriveAttributes(drive, &attributes), 0);
    // Bit 12 is masked out because the machine's own disks may be remote. Starting from 0xFFFF
    // makes the check fail if the call succeeds without storing a result.
    EXPECT_EQ(attributes & ~0x1000, 0);
  }
  for (uint8_t drive : {1, 2, 4, 26, 255}) {
    SCOPED_TRACE(+drive);
    uint16_t attributes = 0;
    EXPECT_EQ(dos::DriveAttributes(drive, &attributes), 15);
    EXPECT_EQ(dos::LastError().code, 15);
  }
}

TEST_F(DosNetworkTest, HandleInformationOfALocalFile) {
  WriteFile("N.DAT", "n");
  const uint16_t h = OpenOrFail("N.DAT", 0x40);
  uint16_t drive0 = 0;
  ASSERT_EQ(dos::DriveAttributes(0, &drive0), 0);
  uint16_t information = 0;
  ASSERT_EQ(dos::HandleInformation(h, &information), 0);
  // The file lies on the current drive: remote exactly when the drive is.
  EXPECT_EQ((information & 0x8000) != 0, (drive0 & 0x1000) != 0);
  EXPECT_EQ(information & 0x80, 0);  // a file, not a device
  EXPECT_EQ(dos::Close(h), 0);
  // Closing must end the handle's open entry, so the same number now gives 6.
  EXPECT_EQ(dos::HandleInformation(h, &information), 6);
}

TEST_F(DosNetworkTest, NetworkFileSystemsAreKnownByTheirMagic) {
  struct Case {
    long magic;
    const char* fuse_type;
    bool remote;
  } cases[] = {
      {0x6969, "", true},                         // NFS
      {static_cast<long>(0xFF534D42), "", true},  // CIFS
      {static_cast<long>(0xFE534D42), "", true},  // SMB2
      {0x517B, "", true},                         // SMB
      {0x01021997, "", true},                     // 9P
      {0xEF53, "", false},                        // ext4
      {0x01021994, "", false},                    // tmpfs
      {0x794C7630, "", false},                    // overlayfs
      {0x65735546, "fuse.sshfs", true},
      {0x65735546, "fuse.rclone", true},
      {0x65735546, "fuse.ntfs-3g", false},
      {0x65735546, "", false},
  };
  // A FUSE mount with an empty type is not a network one here, although EnterOpen counts every
  // FUSE file as remote.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << std::hex << c.magic << " " << c.fuse_type);
    EXPECT_EQ(dos::internal::IsNetworkFileSystem(c.magic, c.fuse_type),
              c.remote);
  }
}

// A GlusterFS client is judged by what its .meta folder shows: the
// translators of its graph and the options it was mounted with.
TEST_F(DosNetworkTest, GlusterClientsThatCacheAreRefused) {
  // The check looks for each option with a space after it, so the mount point must come last: an
  // option ending the line would not be found.
  const std::string coherent =
      "glusterfs --volfile-server=h --volfile-id=v --attribute-timeout=0 "
      "--entry-timeout=0 --direct-io-mode=enable /mnt/v";
  struct Case {
    // Only the end of a name counts: v-io-cache matches -io-cache, while v-io-threads matches
    // nothing.
    std::vector<std::string> translators;
    std::string command;
    bool refused;
  } cases[] = {
      {{"v", "v-client-0", "v-dht", "v-io-threads", "top"}, coherent, false},
      {{"v", "v-dht", "v-write-behind"}, coherent, true},
      {{"v", "v-dht", "v-io-cache"}, coherent, true},
      {{"v", "v-quick-read"}, coherent, true},
      {{"v", "v-read-ahead"}, coherent, true},
      {{"v", "v-md-cache"}, coherent, true},
      {{"v", "v-open-behind"}, coherent, true},
      {{"v", "v-dht"},
       "glusterfs --volfile-id=v --direct-io-mode=enable /m",
       true},
      {{"v", "v-dht"},
       "glusterfs --volfile-id=v --attribute-timeout=0 /m",
       true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    const std::string mount = "m" + std::to_string(n++);
    std::filesystem::create_directories(mount + "/.meta/graphs/active");
    for (const std::string& t : c.translators)
      std::filesystem::create_directory(mount + "/.meta/graphs/active/" + t);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // check reads it.
    std::ofstream(mount + "/.meta/cmdline")
        << "{ \n  \"Cmdlinestr\": \"" << c.command << "\"\n}";
    EXPECT_EQ(dos::internal::LookAtGlusterClient(mount.c_str()),
              c.refused ? dos::internal::GlusterClient::kCaching
                        : dos::internal::GlusterClient::kCoherent);
  }
  // Nothing to go by: not refused, and flushed before every unlock.
  EXPECT_EQ(dos::internal::LookAtGlusterClient("no-such-mount"),
            dos::internal::GlusterClient::kUnknown);
}

}  // namespace
