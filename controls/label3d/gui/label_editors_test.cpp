// The design-time editors, driven by real input as a person at the screen
// would: the popup made by HM_PROPERTYPOPUP, the colour dialog (typing, Tab,
// the scroll bars' arrows, page areas and thumb, OK, Cancel, Escape, the
// system menu's Close) and the open-file dialog for WaveFile.
//
// The editor is modal and runs in the test's thread while the popup is
// shown, so the person's part runs on a thread of its own (Person below),
// which reads what the dialog shows through the platform's cross-thread
// calls and closes the dialog if a step failed, so that no test hangs. It
// is a thread of the platform (CreateThread): a thread the platform did not
// make cannot call it.
#include "testing/gui/gtest_winelib.h"

#include <functional>
#include <string>

#include "controls/label3d/gui/label_fixture.h"
#include "controls/label3d/gui/test_wave.h"
#include "testing/gui/gui_test_tools.h"

namespace {

using label3d::fixture::Fixture;
using label3d::testing::MakeWave;

// The control numbers in the colour dialog: each bar is followed by the field that shows the same
// part of the colour.
constexpr int kRedBar = 100, kRedField = 101, kGreenBar = 102,
              kGreenField = 103, kBlueBar = 104, kBlueField = 105,
              kSample = 106;

// Waits on the person's thread (no messages of its own to take).
bool WaitFor(const std::function<bool()>& done, int timeout_ms = 5000) {
  // The unsigned difference stays right even when the tick count wraps round to 0.
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > static_cast<DWORD>(timeout_ms)) return false;
    Sleep(20);
  }
  return true;
}

// Only calls the function it is given. That function is a local of Run, which waits for this
// thread to end before it returns.
DWORD WINAPI PersonThread(void* work) {
  (*static_cast<std::function<void()>*>(work))();
  return 0;
}

// Reads another thread's window, which works only while that thread takes its messages. Text past
// 63 characters is cut.
std::string Text(HWND w) {
  char buffer[64] = {};
  GetWindowTextA(w, buffer, sizeof buffer);
  return buffer;
}

// Holds a design-mode host with one label. Each test gets a popup from the host and gives it to
// Run together with the steps the person takes in the dialog.
class Editors : public ::testing::Test {
 protected:
  // The form must be on the screen first, because the tests click and type through real input. A
  // failed ASSERT here keeps the test's body from running.
  void SetUp() override {
    label_ = host_.AddLabel(300, 230, 80, 30);
    ASSERT_NE(label_, 0u);
    host_.SetCaption(label_, "Label");
    ASSERT_TRUE(gui_test::WaitVisible(host_.form()));
  }

  // Shows the popup and lets `person` work on the window of that caption
  // while the editor runs here. The person's verdict: empty when every step
  // went as expected, else what went wrong.
  std::string Run(HWND popup, const char* caption,
                  const std::function<std::string(HWND)>& person) {
    // Starts as a failure and is replaced only once the window is found. It needs no lock: the
    // person's thread writes it, and this thread reads it after that one has ended.
    std::string verdict = "the editor's window never showed";
    std::function<void()> work = [&] {
      HWND w = gui_test::FindTopWindow(nullptr, caption, 10000);
      if (w == nullptr) return;
      if (!gui_test::WaitVisible(w)) {
        verdict = "not visible";
      } else {
        verdict = person(w);
      }
      // A dialog still open after a failed step is cancelled.
      if (WaitFor([&] { return !IsWindow(w) || !IsWindowVisible(w); }, 3000))
        return;
      // The addition makes the test fail even if every step passed, since a dialog that stays open
      // is itself wrong. The posted Cancel then lets RunPopup return.
      verdict += "; left open";
      PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
    };
    // Must start before the popup is shown: RunPopup does not come back while the dialog is open,
    // so nothing after it could work on the dialog. The person waits up to 10 seconds for the
    // window.
    HANDLE t = CreateThread(nullptr, 0, PersonThread, &work, 0, nullptr);
    if (t == nullptr) return "no thread";
    host_.RunPopup(popup);
    // The person may still be asking about windows of this thread after the dialog has closed.
    // Those calls are answered only while messages are taken here, so a plain wait for the thread
    // could leave both waiting for each other.
    while (MsgWaitForMultipleObjects(1, &t, FALSE, INFINITE, QS_ALLINPUT) !=
           WAIT_OBJECT_0)
      gui_test::Pump(0);
    CloseHandle(t);
    return verdict;
  }

  // Design mode, because the editors open only there; the test for run time makes a second host of
  // its own.
  Fixture host_{kModeDesign, 420, 280};
  HostControl label_ = 0;
};

// The colour dialog as the person sees it.
struct ColourDialog {
  HWND w;
  HWND Item(int id) const { return GetDlgItem(w, id); }
  int Pos(int bar) const { return GetScrollPos(Item(bar), SB_CTL); }
  std::string Field(int id) const { return Text(Item(id)); }
  // Reads the pixel in the middle of the sample. The image keeps red in bits 16-23 while a
  // COLORREF keeps it in bits 0-7, so the parts are swapped: 0x0A141E becomes RGB(10, 20, 30).
  COLORREF Sample() const {
    RECT r;
    GetClientRect(Item(kSample), &r);
    const auto image = gui_test::ReadWindow(Item(kSample));
    const uint32_t p = image.At(r.right / 2, r.bottom / 2);
    return RGB(p >> 16, (p >> 8) & 0xFF, p & 0xFF);
  }
  // Asks repeatedly, because the dialog repaints in its own time on the other thread.
  bool SampleIs(COLORREF c) const {
    return WaitFor([&] { return Sample() == c; });
  }
  // Points of a horizontal scroll bar on the screen, from its window and
  // position as the platform lays a bar out: an arrow at each end and a
  // thumb as wide as the bar's arrows, placed in proportion along the rest.
  // (The platform answers no bar geometry for a scroll bar control.)
  enum Part { kLeftArrow, kPageLeft, kThumb, kPageRight, kRightArrow };
  // Works out where to click from the bar's present position, so a point is good only until the
  // thumb moves. Take a bar 200 wide from 0 with arrows of 16: the track is 168, and position 255
  // puts the thumb at 16 + 152 = 168 to 184, touching the right arrow.
  POINT At(int bar, Part part) const {
    RECT r;
    GetWindowRect(Item(bar), &r);
    const int y = (r.top + r.bottom) / 2,
              arrow = GetSystemMetrics(SM_CXVSCROLL);
    const int track = r.right - r.left - 2 * arrow;
    // The thumb's left edge can travel only the track less the thumb's own width, hence track -
    // arrow.
    const int thumb_left =
        r.left + arrow + MulDiv(track - arrow, Pos(bar), 255);
    const int thumb_right = thumb_left + arrow;
    switch (part) {
      case kLeftArrow:
        return {r.left + arrow / 2, y};
      // The middle of the gap between arrow and thumb. The gap shrinks with the position: in a bar
      // 200 wide with arrows of 16 it is 6 pixels at position 10 and nothing at 0.
      case kPageLeft:
        return {(r.left + arrow + thumb_left) / 2, y};
      case kThumb:
        return {(thumb_left + thumb_right) / 2, y};
      case kPageRight:
        return {(thumb_right + r.right - arrow) / 2, y};
      case kRightArrow:
        // The right edge of a window rectangle lies just outside the window, so one more is taken
        // off.
        return {r.right - arrow / 2 - 1, y};
    }
    return {};
  }
  // Clicks and then waits for the position, since the dialog handles the click on its own thread.
  // The position is also read before the click, to place the point.
  bool Click(int bar, Part part, int want) const {
    gui_test::Click(At(bar, part));
    return WaitFor([&] { return Pos(bar) == want; });
  }
  // A real click in the middle of the button, so a covered or disabled button would not answer.
  void Press(int button) const {
    RECT r;
    GetClientRect(Item(button), &r);
    gui_test::Click(
        gui_test::ScreenPoint(Item(button), r.right / 2, r.bottom / 2));
  }
  // The dialog's keyboard focus (the dialog runs in another thread).
  HWND Focus() const {
    GUITHREADINFO info{};
    // The call fails unless the size is filled in; the cleared structure then gives a null focus.
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(w, nullptr), &info);
    return info.hwndFocus;
  }
};

// Gives nothing for a step that went well, so the pieces can be added up: an empty sum is the
// verdict "all passed", and several failures show together.
std::string Expect(bool ok, const std::string& what) {
  return ok ? "" : what + "; ";
}

TEST_F(Editors, AtRunTimeNoPopupIsMade) {
  // A second host beside the fixture's own, in run mode; the four properties asked for are the
  // ones that do open an editor at design time.
  Fixture run(kModeRun, 200, 100);
  const HostControl label = run.AddLabel(10, 10, 60, 30);
  for (uint16_t p : {kLabelBackColor, kLabelForeColor, kLabelTextShadowCol,
                     kLabelWaveFile}) {
    EXPECT_EQ(run.OpenPopup(label, p), nullptr) << p;
  }
  EXPECT_EQ(FindWindowA("CPopup", nullptr), nullptr);
  EXPECT_EQ(run.dialogs(), 0);
}

TEST_F(Editors, OnlyFourPropertiesHaveAnEditor) {
  // Includes the direct neighbours of the indices that have an editor (2, 3, 16 and 21), so an
  // index off by one would show.
  for (uint16_t p : {0, 1, 4, 12, 14, 17, 22, 25}) {
    EXPECT_EQ(host_.OpenPopup(label_, p), nullptr) << p;
  }
  HWND popup = host_.OpenPopup(label_, kLabelTextShadowCol);
  ASSERT_NE(popup, nullptr);
  char name[16];
  GetClassNameA(popup, name, sizeof name);
  EXPECT_STREQ(name, "CPopup");
  // The popup's class must reserve no extra bytes, neither for the class nor for each window.
  EXPECT_EQ(GetClassLongPtrA(popup, GCL_CBCLSEXTRA), 0);
  EXPECT_EQ(GetClassLongPtrA(popup, GCL_CBWNDEXTRA), 0);
  EXPECT_EQ(GetWindowLongA(popup, GWL_STYLE) & WS_POPUP, WS_POPUP);
  // The popup stands alone: it has no parent or owner and stays hidden until the host shows it.
  EXPECT_EQ(GetParent(popup), nullptr);
  EXPECT_FALSE(IsWindowVisible(popup));
  EXPECT_EQ(host_.dialogs(), 0);  // nothing runs before it is shown
  DestroyWindow(popup);
}

TEST_F(Editors, EachShowingOfThePopupRunsTheColourDialogOnce) {
  HWND popup = host_.OpenPopup(label_, kLabelBackColor);
  ASSERT_NE(popup, nullptr);
  // The same popup is shown twice: closing the dialog must leave the window alive and ready to run
  // the dialog again, once for each showing.
  for (int showing = 1; showing <= 2; ++showing) {
    EXPECT_EQ(Run(popup, "Set Color",
                  [](HWND w) {
                    ColourDialog d{w};
                    d.Press(IDCANCEL);
                    return std::string();
                  }),
              "");
    EXPECT_EQ(host_.dialogs(), showing);
  }
  DestroyWindow(popup);
}

TEST_F(Editors, TypingOutOfRangeShowsTheLowBitsInTheSampleAndTheSliderStays) {
  // Three different parts, so that fields or bars wired to the wrong colour part would be noticed.
  ASSERT_EQ(host_.SetProperty(label_, kLabelTextShadowCol, RGB(10, 20, 30)), 0);
  HWND popup = host_.OpenPopup(label_, kLabelTextShadowCol);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(
      Run(popup, "Set Color",
          [](HWND w) {
            ColourDialog d{w};
            std::string v;
            v += Expect(d.Focus() == d.Item(kRedField),
                        "the focus is not in the red field");
            v += Expect(d.Field(kRedField) == "10" &&
                            d.Field(kGreenField) == "20" &&
                            d.Field(kBlueField) == "30",
                        "fields " + d.Field(kRedField) + " " +
                            d.Field(kGreenField) + " " + d.Field(kBlueField));
            v += Expect(d.Pos(kRedBar) == 10 && d.Pos(kGreenBar) == 20 &&
                            d.Pos(kBlueBar) == 30,
                        "slider positions");
            v += Expect(d.SampleIs(RGB(10, 20, 30)), "first sample");
            // End and then Shift+Home select the whole field, so the typed number replaces the old
            // one instead of joining it.
            gui_test::Key("End");
            gui_test::Key("Home", gui_test::kShift);
            gui_test::Type("300");
            gui_test::Key("Tab");
            // 300 is cut to its low 8 bits, 44, for the sample only; the field goes on showing 300
            // and the bar stays at 10.
            v += Expect(d.SampleIs(RGB(44, 20, 30)), "sample after 300");
            gui_test::SavePng(
                gui_test::ReadWindow(w, false),
                gui_test::ArtifactPath("colour_dialog_red_300.png"));
            v += Expect(d.Pos(kRedBar) == 10, "the red slider moved");
            v += Expect(d.Field(kRedField) == "300",
                        "red field " + d.Field(kRedField));
            // A slider rewrites all three fields from the sliders.
            v += Expect(d.Click(kGreenBar, ColourDialog::kRightArrow, 21),
                        "green step right");
            // The red bar was still at 10, so moving the green one brings the red field back from
            // 300 to 10.
            v += Expect(WaitFor([&] { return d.Field(kRedField) == "10"; }),
                        "red field not rewritten");
            v += Expect(d.SampleIs(RGB(10, 21, 30)), "sample after the slider");
            d.Press(IDCANCEL);
            return v;
          }),
      "");
  // The dialog was cancelled, so none of the colours tried in it may have reached the property.
  int32_t colour = 0;
  EXPECT_EQ(host_.GetProperty(label_, kLabelTextShadowCol, &colour), 0);
  EXPECT_EQ(colour, RGB(10, 20, 30));
}

TEST_F(Editors, ScrollBarsStepPageAndDragWithinTheirEnds) {
  // Chosen for the ends: a page right from 245 would reach 261 and a page left from 10 would reach
  // -6, so both must be held, at 255 and 0.
  ASSERT_EQ(host_.SetProperty(label_, kLabelTextShadowCol, RGB(245, 10, 0)), 0);
  HWND popup = host_.OpenPopup(label_, kLabelTextShadowCol);
  ASSERT_NE(popup, nullptr);
  // Taken before the dialog runs, so the check at the end can tell whether OK made the label paint
  // again.
  const int paints = host_.Paints(label_);
  EXPECT_EQ(Run(popup, "Set Color",
                [](HWND w) {
                  ColourDialog d{w};
                  std::string v;
                  v += Expect(d.Click(kRedBar, ColourDialog::kPageRight, 255),
                              "page right from 245");
                  v += Expect(
                      WaitFor([&] { return d.Field(kRedField) == "255"; }),
                      "red field");
                  v += Expect(d.Click(kGreenBar, ColourDialog::kPageLeft, 0),
                              "page left from 10");
                  v += Expect(d.Click(kBlueBar, ColourDialog::kLeftArrow, 0),
                              "step left at 0");
                  v += Expect(d.Click(kBlueBar, ColourDialog::kRightArrow, 1),
                              "step right");
                  // One page is 16, so from 1 the bar goes to 17, well clear of either end.
                  v += Expect(d.Click(kBlueBar, ColourDialog::kPageRight, 17),
                              "page right from 1");
                  v += Expect(d.SampleIs(RGB(255, 0, 17)), "sample");
                  // The red thumb dragged past the bar's left end stops at 0.
                  POINT thumb = d.At(kRedBar, ColourDialog::kThumb);
                  POINT left = d.At(kRedBar, ColourDialog::kLeftArrow);
                  // The pointer ends 20 pixels left of the arrow's middle. Its height is kept
                  // because the platform puts a thumb back when the pointer strays too far from
                  // the bar.
                  gui_test::Drag(thumb, POINT{left.x - 20, thumb.y});
                  v += Expect(WaitFor([&] {
                                return d.Pos(kRedBar) == 0 &&
                                       d.Field(kRedField) == "0";
                              }),
                              "thumb dragged to the left end: " +
                                  std::to_string(d.Pos(kRedBar)));
                  // Shows that the drag has really ended: the bar takes an ordinary step again,
                  // starting from 0.
                  v += Expect(d.Click(kRedBar, ColourDialog::kRightArrow, 1),
                              "step right from 0");
                  v += Expect(d.SampleIs(RGB(1, 0, 17)), "sample at the end");
                  d.Press(IDOK);
                  return v;
                }),
            "");
  int32_t colour = 0;
  EXPECT_EQ(host_.GetProperty(label_, kLabelTextShadowCol, &colour), 0);
  // The three bars ended at 1, 0 and 17, and OK wrote exactly these.
  EXPECT_EQ(colour, RGB(1, 0, 17));
  EXPECT_TRUE(
      gui_test::PumpUntil([&] { return host_.Paints(label_) > paints; }));
}

TEST_F(Editors, OkWithUnchangedValuesStillWritesAndRepaints) {
  // Red 0x56, green 0x34 and blue 0x12: three different bytes, so a change of order on the way
  // through the dialog would alter the value.
  ASSERT_EQ(host_.SetProperty(label_, kLabelTextShadowCol, 0x123456), 0);
  HWND popup = host_.OpenPopup(label_, kLabelTextShadowCol);
  ASSERT_NE(popup, nullptr);
  // Lets the paints caused by setting the property finish before the counts are taken; otherwise
  // they would be mistaken for the work of OK.
  gui_test::Pump(200);
  const std::size_t writes = host_.writes().size();
  const int paints = host_.Paints(label_);
  EXPECT_EQ(Run(popup, "Set Color",
                [](HWND w) {
                  ColourDialog d{w};
                  d.Press(IDOK);
                  return std::string();
                }),
            "");
  // Exactly one more write: the dialog must not skip it because the value is the same, nor write
  // each part of the colour separately.
  ASSERT_EQ(host_.writes().size(), writes + 1);
  EXPECT_EQ(host_.writes().back().property, kLabelTextShadowCol);
  EXPECT_EQ(host_.writes().back().value, 0x123456);
  EXPECT_TRUE(gui_test::PumpUntil([&] {
    return host_.Paints(label_) > paints + 1;
  })) << "written (one paint) and repainted with erasing (another)";
}

TEST_F(Editors, CancelEscapeAndTheSystemMenuCloseChangeNothing) {
  // Each case closes the dialog by another route, and all of them must end in the same way: no
  // write, no paint, the old colour.
  struct Case {
    const char* name;
    std::function<void(const ColourDialog&)> close;
  };
  const Case cases[] = {
      {"Cancel", [](const ColourDialog& d) { d.Press(IDCANCEL); }},
      {"Escape", [](const ColourDialog&) { gui_test::Key("Escape"); }},
      {"Alt+F4",
       [](const ColourDialog&) { gui_test::Key("F4", gui_test::kAlt); }},
      {"system menu",
       [](const ColourDialog&) {
         gui_test::Key("space", gui_test::kAlt);  // opens the system menu
         // The menu needs time to open; a letter sent too early would go to the dialog instead.
         Sleep(300);
         gui_test::Key("c");  // its Close
       }},
  };
  ASSERT_EQ(host_.SetProperty(label_, kLabelTextShadowCol, RGB(1, 2, 3)), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND popup = host_.OpenPopup(label_, kLabelTextShadowCol);
    ASSERT_NE(popup, nullptr);
    // The paint from setting the colour, or from the case before, must be over before the counts
    // are taken.
    gui_test::Pump(200);
    const std::size_t writes = host_.writes().size();
    const int paints = host_.Paints(label_);
    EXPECT_EQ(
        Run(popup, "Set Color",
            [&](HWND w) {
              ColourDialog d{w};
              // Works because the dialog opens with the red field focused and its text selected:
              // 77 replaces the 1. Added to it, the digits would give 177 or 771 and another
              // sample.
              gui_test::Type("77");  // typed into the red field, then dropped
              gui_test::Key("Tab");
              // Proves that the dialog had taken the new number, so there was really something to
              // drop when it closed.
              std::string v = Expect(d.SampleIs(RGB(77, 2, 3)), "sample");
              c.close(d);
              return v;
            }),
        "");
    // Gives a late write or paint time to arrive before the checks that there was none.
    gui_test::Pump(300);
    EXPECT_EQ(host_.writes().size(), writes);
    EXPECT_EQ(host_.Paints(label_), paints);
    int32_t colour = 0;
    EXPECT_EQ(host_.GetProperty(label_, kLabelTextShadowCol, &colour), 0);
    EXPECT_EQ(colour, RGB(1, 2, 3));
    // Each case opens a popup of its own, so the old one is removed first.
    DestroyWindow(popup);
  }
}

TEST_F(Editors, ASystemColourStartsFromThePlatformsColour) {
  // 0x8000000F is the host's button shadow, the platform's colour 16.
  ASSERT_EQ(host_.SetProperty(label_, kLabelBackColor,
                              static_cast<intptr_t>(0x8000000F)),
            0);
  // Asked of the platform instead of written as a number, since the colour depends on the
  // desktop's settings.
  const COLORREF system = GetSysColor(COLOR_BTNSHADOW);
  HWND popup = host_.OpenPopup(label_, kLabelBackColor);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(
      Run(popup, "Set Color",
          [&](HWND w) {
            ColourDialog d{w};
            std::string v;
            // The fields must show the parts of the colour the platform resolves, not the bytes of
            // 0x8000000F, which would read 15, 0 and 0.
            v += Expect(
                d.Field(kRedField) == std::to_string(GetRValue(system)) &&
                    d.Field(kGreenField) == std::to_string(GetGValue(system)) &&
                    d.Field(kBlueField) == std::to_string(GetBValue(system)),
                "fields " + d.Field(kRedField) + " " + d.Field(kGreenField) +
                    " " + d.Field(kBlueField));
            v += Expect(d.SampleIs(system), "sample");
            d.Press(IDOK);
            return v;
          }),
      "");
  int32_t colour = 0;
  EXPECT_EQ(host_.GetProperty(label_, kLabelBackColor, &colour), 0);
  // Compared as unsigned, the type of a COLORREF. After OK the property holds a fixed colour and
  // no longer refers to the system's.
  EXPECT_EQ(static_cast<uint32_t>(colour),
            system);  // written as a plain colour
}

TEST_F(Editors, TheOpenFileDialogSetsWaveFileAndCancellingChangesNothing) {
  const auto wave = MakeWave("editor_tone.wav", 50);
  // Wine maps drive Z: to the root of the Unix file system by default, so /tmp/a.wav is typed as
  // Z:\tmp\a.wav.
  std::string dos = "Z:" + wave.path;
  for (char& ch : dos)
    if (ch == '/') ch = '\\';
  HWND popup = host_.OpenPopup(label_, kLabelWaveFile);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(Run(popup, "Attach Wave File...",
                [](HWND w) {
                  gui_test::SavePng(
                      gui_test::ReadWindow(w, false),
                      gui_test::ArtifactPath("open_file_dialog.png"));
                  // The first showing is cancelled, and the same popup is then used again, so this
                  // also shows that cancelling leaves it usable.
                  gui_test::Key("Escape");
                  return std::string();
                }),
            "");
  EXPECT_EQ(host_.WaveFile(label_), "");
  EXPECT_TRUE(host_.writes().empty());

  EXPECT_EQ(Run(popup, "Attach Wave File...",
                [&](HWND) {
                  // Selects whatever the name field holds, so that the typed path stands there
                  // alone.
                  gui_test::Key("End");
                  gui_test::Key("Home", gui_test::kShift);
                  gui_test::Type(dos);
                  gui_test::Key("Return");
                  return std::string();
                }),
            "");
  EXPECT_EQ(host_.WaveFile(label_), dos);
  // One write over both showings: none for the cancelled one and a single one for the chosen file.
  ASSERT_EQ(host_.writes().size(), 1u);
  EXPECT_EQ(host_.writes()[0].property, kLabelWaveFile);
  DestroyWindow(popup);
}

}  // namespace
