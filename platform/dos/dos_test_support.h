// dos_test_support.h - the fixture of the DOS stand-in's own tests.
//
// Each test runs in a fresh temporary directory that is the current
// directory, with the seams reset; afterwards every handle the layer still
// holds is closed and the directory removed.
#ifndef PLATFORM_DOS_DOS_TEST_SUPPORT_H
#define PLATFORM_DOS_DOS_TEST_SUPPORT_H

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_seams.h"

namespace dos_testing {

class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::string pattern =
        (std::filesystem::temp_directory_path() / "dostest.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
    dos::seams::Reset();
  }
  void TearDown() override {
    dos::seams::Reset();
    for (uint16_t h = 0; h < dos::kHandleLimit; ++h) (void)dos::Close(h);
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Opens name with mode; the handle, or fails the test.
  static uint16_t OpenOrFail(const char* name, uint8_t mode) {
    uint16_t handle = 0xFFFF;
    EXPECT_EQ(dos::Open(name, mode, &handle), 0) << name << " mode " << +mode;
    return handle;
  }

  static void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  static std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in),
                       std::istreambuf_iterator<char>());
  }

  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::filesystem::path previous_;
};

// Descriptors this program holds open now.
inline int OpenDescriptors() {
  int count = 0;
  DIR* fds = opendir("/proc/self/fd");
  while (dirent* entry = readdir(fds)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(fds);
  return count - 1;  // the directory stream's own
}

}  // namespace dos_testing

#endif  // PLATFORM_DOS_DOS_TEST_SUPPORT_H
