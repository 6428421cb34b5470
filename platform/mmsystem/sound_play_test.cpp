// MMSYSTEM.DLL bound by name from the program's folder, and its entry 2
// playing wave files into the session's sound device (ALSA's file plugin).
#include "testing/gui/gtest_winelib.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/mmsystem/sound_call.h"
#include "testing/gui/gui_test_tools.h"

namespace {

// A 16-bit stereo wave of the given length whose samples are never 0.
struct Wave {
  std::string path;
  // Sample bytes without the file header, so a test can compare them directly with what the device
  // was given.
  std::vector<std::uint8_t> samples;
};

void Put(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Wave MakeWave(const std::string& name, int ms) {
  constexpr int kRate = 44100, kChannels = 2, kBytes = 2;
  Wave w;
  int frames = kRate * ms / 1000;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < kChannels; ++c)
      Put(w.samples,
          static_cast<std::uint16_t>(1000 + (i * 37 + c * 500) % 20000),
          kBytes);
  std::vector<std::uint8_t> file{'R', 'I', 'F', 'F'};
  Put(file, 36 + static_cast<std::uint32_t>(w.samples.size()), 4);
  for (char c : std::string("WAVEfmt "))
    file.push_back(static_cast<std::uint8_t>(c));
  Put(file, 16, 4);
  Put(file, 1, 2);  // PCM
  Put(file, kChannels, 2);
  Put(file, kRate, 4);
  Put(file, kRate * kChannels * kBytes, 4);
  Put(file, kChannels * kBytes, 2);
  Put(file, 8 * kBytes, 2);
  for (char c : std::string("data"))
    file.push_back(static_cast<std::uint8_t>(c));
  Put(file, static_cast<std::uint32_t>(w.samples.size()), 4);
  file.insert(file.end(), w.samples.begin(), w.samples.end());
  w.path = gui_test::ArtifactPath(name);
  FILE* f = std::fopen(w.path.c_str(), "wb");
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
  return w;
}

class SoundCall : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = LoadLibraryA(mmsystem::kFileName);
    ASSERT_NE(library_, nullptr) << "MMSYSTEM.DLL not found beside the program";
    play_ = mmsystem::FindSoundCall(library_);
    ASSERT_NE(play_, nullptr);
    // Each test compares the capture from its first byte, so nothing of an earlier test may be
    // left in it.
    gui_test::ClearSound();
  }
  // Runs after a failed SetUp too, hence the null checks. The sound is stopped while the library
  // is still loaded.
  void TearDown() override {
    if (play_) play_(nullptr, 0);
    if (library_) FreeLibrary(library_);
  }

  // Waits until the device has been given at least `bytes` bytes.
  static std::vector<std::uint8_t> WaitPlayed(std::size_t bytes,
                                              int timeout_ms = 5000) {
    std::vector<std::uint8_t> played;
    gui_test::PumpUntil(
        [&] { return (played = gui_test::CapturedSound()).size() >= bytes; },
        timeout_ms);
    return played;
  }

  HMODULE library_ = nullptr;
  mmsystem::SoundCall play_ = nullptr;
};

TEST_F(SoundCall, SynchronousPlayWritesTheWaveSamplesToTheDevice) {
  Wave w = MakeWave("sync.wav", 300);
  DWORD start = GetTickCount();
  EXPECT_TRUE(play_(w.path.c_str(), 0));
  DWORD took = GetTickCount() - start;
  // Every sample is with the device when the call returns. The device is
  // paced by the sound driver's timer, which catches up in a burst after a
  // busy machine held it back: a 300 ms sound has taken 210 ms then, so the
  // time only tells the call from an asynchronous one, which returns at once.
  EXPECT_TRUE(gui_test::PlaysRepeated(gui_test::CapturedSound(), w.samples, 1));
  EXPECT_GE(took, 150u) << "a synchronous sound returns when it has ended";
}

TEST_F(SoundCall, AsynchronousPlayReturnsBeforeTheSoundEnds) {
  // A sound long beside what a busy machine takes to start one.
  Wave w = MakeWave("async.wav", 3000);
  DWORD start = GetTickCount();
  EXPECT_TRUE(play_(w.path.c_str(), 1));
  EXPECT_LT(GetTickCount() - start, 1500u);
  EXPECT_LT(gui_test::CapturedSound().size(), w.samples.size());
  EXPECT_TRUE(
      gui_test::PlaysRepeated(WaitPlayed(w.samples.size()), w.samples, 1));
}

TEST_F(SoundCall, RepeatFlagAloneReturnsAtOnceAndPlaysUntilTheNextCall) {
  Wave w = MakeWave("repeat.wav", 600);
  DWORD start = GetTickCount();
  EXPECT_TRUE(play_(w.path.c_str(), 8));
  EXPECT_LT(GetTickCount() - start, 300u);
  std::vector<std::uint8_t> played;
  gui_test::PumpUntil(
      [&] {
        played = gui_test::CapturedSound();
        return gui_test::PlaysRepeated(played, w.samples, 3);
      },
      5000);
  EXPECT_TRUE(gui_test::PlaysRepeated(played, w.samples, 3));
  play_(nullptr, 0);
  std::size_t stopped = gui_test::CapturedSound().size();
  gui_test::Pump(400);
  // Half a wave (52920 bytes, 300 ms) may still arrive from buffers. A repeat that went on through
  // the 400 ms would add about 70560 bytes and fail here.
  EXPECT_LE(gui_test::CapturedSound().size(), stopped + w.samples.size() / 2)
      << "a null name stops the repeat";
}

TEST_F(SoundCall, MissingFilePlaysNothing) {
  for (std::uint16_t flags : {0, 1, 8}) {
    SCOPED_TRACE(flags);
    bool started = play_("/no/such/folder/missing.wav", flags);
    // Only the synchronous call knows, when it returns, that nothing played.
    if (flags == 0) {
      EXPECT_FALSE(started);
    }
    // An asynchronous attempt gets time to write something before the capture is checked.
    gui_test::Pump(200);
    EXPECT_TRUE(gui_test::CapturedSound().empty());
  }
}

TEST_F(SoundCall, DriveLetterPathsPlayToo) {
  Wave w = MakeWave("drive.wav", 100);
  // Wine maps drive Z: to the Unix root by default, so /tmp/drive.wav is passed as
  // Z:\tmp\drive.wav.
  std::string dos = "Z:" + w.path;
  for (char& c : dos)
    if (c == '/') c = '\\';
  EXPECT_TRUE(play_(dos.c_str(), 0));
  EXPECT_TRUE(gui_test::PlaysRepeated(gui_test::CapturedSound(), w.samples, 1));
}

}  // namespace
