// The press on a label, by real clicks on the display: the Clicked event
// once per press, and the wave sound before the event (synchronous), while
// the event runs (asynchronous) or again and again (repeat); every unmet
// condition of the sound skips it and still raises the event.
#include "testing/gui/gtest_winelib.h"

#include <algorithm>

#include "controls/label3d/gui/label_fixture.h"
#include "controls/label3d/gui/test_wave.h"
#include "controls/label3d/label_services.h"
#include "platform/mmsystem/sound_call.h"
#include "testing/gui/gui_test_tools.h"

namespace {

using label3d::fixture::Fixture;
using label3d::testing::MakeWave;
using label3d::testing::Wave;

// Kept outside the test because the version function is a lambda without captures, which can only
// read a variable such as this one.
uint32_t g_version = 0;  // the platform's version as a case reports it

// The host is held by pointer so that TearDown can choose the order: stop the sound, restore the
// services, then destroy the form.
class LabelClick : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<Fixture>(kModeRun);
    label_ = host_->AddLabel(20, 20, 80, 30);
    ASSERT_NE(label_, 0u);
    host_->SetCaption(label_, "Press");
    ASSERT_TRUE(gui_test::WaitVisible(host_->form()));
    // Comes last in the setup, so captured sound starts from the test's own presses.
    gui_test::ClearSound();
  }
  void TearDown() override {
    // A repeating sound stops at the next sound call.
    if (HMODULE lib = LoadLibraryA(mmsystem::kFileName)) {
      if (auto play = mmsystem::FindSoundCall(lib)) play(nullptr, 0);
      FreeLibrary(lib);
    }
    // The services outlive the fixture. Without this, a missing library or an old version set by
    // one test would still be in force in the next.
    label3d::SetServices(label3d::PlatformServices());
    host_.reset();
  }
  void Press() {
    // The middle of the 80 by 30 label.
    gui_test::Click(gui_test::ScreenPoint(host_->Window(label_), 40, 15));
  }
  // Returns as soon as there are at least n events, so a test that wants exactly n has to pump
  // further and count again.
  bool WaitEvents(std::size_t n) {
    return gui_test::PumpUntil([&] { return host_->events().size() >= n; },
                               10000);
  }
  void EnableSound(const Wave& w, int style) {
    host_->SetWaveFile(label_, w.path.c_str());
    ASSERT_EQ(host_->SetProperty(label_, kLabelWaveEnabled, -1), 0);
    ASSERT_EQ(host_->SetProperty(label_, kLabelWaveStyle, style), 0);
  }
  // Gives back what was captured even when the time runs out, so the caller's comparison shows
  // what is missing.
  static std::vector<std::uint8_t> WaitPlayed(std::size_t bytes) {
    std::vector<std::uint8_t> played;
    gui_test::PumpUntil(
        [&] { return (played = gui_test::CapturedSound()).size() >= bytes; },
        10000);
    return played;
  }

  std::unique_ptr<Fixture> host_;
  HostControl label_ = 0;
};

TEST_F(LabelClick, ClickedFiresOncePerPressAndPlaysNothingWithSoundOff) {
  const Wave w = MakeWave("click_silent.wav", 200);
  host_->SetWaveFile(label_, w.path.c_str());  // a file, but sound is off
  Press();
  ASSERT_TRUE(WaitEvents(1));
  // Time for a wrong second event to arrive. Without it the count of one would prove little.
  gui_test::Pump(300);
  EXPECT_EQ(host_->events().size(), 1u);
  Press();
  ASSERT_TRUE(WaitEvents(2));
  gui_test::Pump(300);
  ASSERT_EQ(host_->events().size(), 2u);
  for (const auto& e : host_->events()) {
    EXPECT_EQ(e.control, label_);
    EXPECT_EQ(e.index, 0);
  }
  EXPECT_TRUE(gui_test::CapturedSound().empty());
}

TEST_F(LabelClick, SynchronousSoundReachesTheDeviceBeforeTheEvent) {
  const Wave w = MakeWave("click_sync.wav", 400);
  EnableSound(w, 0);
  Press();
  ASSERT_TRUE(WaitEvents(1));
  // 400 ms make 17640 frames of 4 bytes, so 70560 bytes must have reached the device when the
  // event is raised.
  EXPECT_EQ(host_->events()[0].sound_bytes, w.samples.size());
  EXPECT_EQ(gui_test::CapturedSound(), w.samples);
}

TEST_F(LabelClick, AsynchronousPressRaisesTheEventWhileTheSoundPlays) {
  // Two seconds of sound, 352800 bytes, leave ample room for the event to arrive before the end.
  const Wave w = MakeWave("click_async.wav", 2000);
  EnableSound(w, 1);
  Press();
  ASSERT_TRUE(WaitEvents(1));
  EXPECT_LT(host_->events()[0].sound_bytes, w.samples.size());
  EXPECT_EQ(WaitPlayed(w.samples.size()), w.samples);
}

TEST_F(LabelClick, StyleTwoPassesTheRepeatFlagAndTheSoundRepeats) {
  const Wave w = MakeWave("click_repeat.wav", 600);
  EnableSound(w, 2);
  Press();
  ASSERT_TRUE(WaitEvents(1));
  EXPECT_LT(host_->events()[0].sound_bytes, w.samples.size());
  std::vector<std::uint8_t> played;
  gui_test::PumpUntil(
      [&] {
        played = gui_test::CapturedSound();
        return gui_test::PlaysRepeated(played, w.samples, 3);
      },
      10000);
  // Tested again because the wait above may also have ended by running out of time.
  EXPECT_TRUE(gui_test::PlaysRepeated(played, w.samples, 3));
}

TEST_F(LabelClick, ARepeatingSoundStopsWhenItsLabelGoes) {
  const Wave w = MakeWave("click_repeat_stop.wav", 150);
  EnableSound(w, 2);
  Press();
  ASSERT_TRUE(WaitEvents(1));
  // Two whole passes, 52920 bytes, show that the sound really repeats before the label is
  // destroyed.
  ASSERT_GE(WaitPlayed(2 * w.samples.size()).size(), 2 * w.samples.size());
  DestroyWindow(host_->Window(label_));
  gui_test::Pump(100);  // what the device had taken when the label went
  const std::size_t at_destroy = gui_test::CapturedSound().size();
  gui_test::Pump(800);  // more than five repeats' time
  // One more pass is allowed for the sound under way. A sound that went on would add more than
  // five in that time.
  EXPECT_LE(gui_test::CapturedSound().size(), at_destroy + w.samples.size());
}

TEST_F(LabelClick, EveryUnmetConditionSkipsTheSoundAndStillRaisesTheEvent) {
  const Wave w = MakeWave("click_unmet.wav", 200);
  // A null path or library and a version of 0 leave the working value in place, so each row breaks
  // a single condition.
  struct Case {
    const char* name;
    int16_t enabled;
    const char* path;  // null: the wave's
    uint32_t version;
    const char* library;
    uint16_t entry;
  };
  // In the version numbers the lowest byte is the major and the next the minor: 0x0003 is 3.00 and
  // 0x1E02 is 2.30, with 0x1E being 30.
  const Case cases[] = {
      {"sound off", 0, nullptr, 0, nullptr, 0},
      {"empty path", -1, "", 0, nullptr, 0},
      {"missing file", -1, "/nonexistent/none.wav", 0, nullptr, 0},
      {"library missing", -1, nullptr, 0, "NOSUCHMM.DLL", 2},
      {"entry missing", -1, nullptr, 0, "MMSYSTEM.DLL", 77},
      {"version 3.00", -1, nullptr, 0x031E0003u, nullptr, 0},
      {"version 2.30", -1, nullptr, 0x031E1E02u, nullptr, 0},
  };
  // Runs on through all cases, because they share one host and its event list is not emptied.
  std::size_t events = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_->SetWaveFile(label_, c.path != nullptr ? c.path : w.path.c_str());
    ASSERT_EQ(host_->SetProperty(label_, kLabelWaveEnabled, c.enabled), 0);
    // Taken fresh for each case, so an override from the one before is gone.
    label3d::LabelServices services = label3d::PlatformServices();
    if (c.version != 0) {
      g_version = c.version;
      services.version = [] { return g_version; };
    }
    if (c.library != nullptr) {
      services.sound_library = c.library;
      services.sound_entry = c.entry;
    }
    label3d::SetServices(services);
    gui_test::ClearSound();
    Press();
    ASSERT_TRUE(WaitEvents(++events));
    // Twice the length of the 200 ms wave, so a sound started by mistake would be captured.
    gui_test::Pump(400);
    EXPECT_TRUE(gui_test::CapturedSound().empty());
    EXPECT_EQ(host_->events().size(), events);
  }
  // And with every condition met again, the same label plays.
  label3d::SetServices(label3d::PlatformServices());
  // WaveEnabled is still -1 from the last case and the style was never written, so the sound is
  // synchronous and complete when the event is seen.
  host_->SetWaveFile(label_, w.path.c_str());
  gui_test::ClearSound();
  Press();
  ASSERT_TRUE(WaitEvents(++events));
  EXPECT_EQ(gui_test::CapturedSound(), w.samples);
}

}  // namespace
