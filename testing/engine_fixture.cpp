// The fixture every engine test stands on (engine_fixture.h).
#include "testing/engine_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/core/engine_state.h"
#include "platform/dos/dos_seams.h"

namespace testing_support {

// Gives each engine test a started engine and an empty directory, and undoes both afterwards.
// SetUp enters the new directory before the engine starts, so relative file names resolve there.
// The started flag belongs to the whole process; StopEngine sends the exit request only while it
// is set.
void StopEngine() {
  if (engine::Engine().started) {
    PackHeader exit_pack{OP_EXIT, 0};
    EngineCall(&exit_pack);
  }
  engine::Engine().started = false;
}

void RestartEngine() {
  StopEngine();
  InitPack init{};
  // ASSERT returns from this function only, so a caller's later steps would still run.
  ASSERT_EQ(Call(init, OP_INIT), 0);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                              std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path,
                    const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) {
  return std::filesystem::exists(path);
}

void EngineTest::SetUp() {
  previous_dir_ = std::filesystem::current_path().string();
  std::string pattern =
      (std::filesystem::temp_directory_path() / "enginetest.XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real path only after this call.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
  std::filesystem::current_path(dir_);
  dos::seams::Reset();
  RestartEngine();
}

void EngineTest::TearDown() {
  dos::seams::Reset();
  StopEngine();
  std::filesystem::current_path(previous_dir_);
  // With an error_code, a failed removal neither throws nor fails the test.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

}  // namespace testing_support
