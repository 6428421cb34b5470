// engine_fixture.h - the fixture every engine test stands on.
//
// Each test runs in a fresh temporary directory that is the current
// directory, with the DOS stand-in's seams reset and the engine started
// anew; afterwards every file is closed and the directory removed.
#ifndef TESTING_ENGINE_FIXTURE_H
#define TESTING_ENGINE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/engine_call.h"

namespace testing_support {

// Closes every file (request 1), clears the started flag and leaves the
// engine unstarted.
void StopEngine();
// StopEngine, then request 0; fails the test when it does not return 0.
void RestartEngine();

// Reads a whole file; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
// Writes a whole file, replacing it.
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool FileExists(const std::string& path);

// Calls EngineCall with func set in the pack.
template <typename Pack>
uint16_t Call(Pack& pack, uint16_t func) {
  pack.func = func;
  return EngineCall(&pack);
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The temporary directory (also the current directory during the test).
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::string previous_dir_;
};

}  // namespace testing_support

#endif  // TESTING_ENGINE_FIXTURE_H
