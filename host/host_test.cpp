// Tests of the host core with the Probe control: every property flag path,
// indexed properties, the operations, strings, recreation, modes, errors,
// events, and forms built and saved.
#include "host/host.h"

#include <gtest/gtest.h>

#include <cstring>

#include "controls/interface/host_messages.h"
#include "controls/interface/test_control/test_control.h"
#include "host/script.h"
#include "host/script_runner.h"
#include "host/testing/fake_port.h"

namespace host {
namespace {

// Drives a Host against a FakePort, which records windows, fonts, messages and tab order for the
// assertions. Tests call Open with a mode first, except where the load itself must fail; it loads
// two Probe controls and leaves P1 in p1_, on which Set, Get and Data act. Results are compared as
// error numbers, stored bytes by their offset in the data block, and scripts by what they print
// and report. After anything that replaces the form, p1_ has to be looked up again.
constexpr const char* kForm =
    "Library \"./probe\"\n"
    "Begin Form Main\n"
    "  Caption = \"Test\"\n"
    "  Begin Probe P1\n"
    "    Caption = \"Hello\"\n"
    "    Left = 5\n"
    "    Count = 3\n"
    "    Note = \"kept\"\n"
    "    Mode = 1\n"
    "  End\n"
    "  Begin Probe P2\n"
    "  End\n"
    "End\n";

class HostTest : public ::testing::Test {
 protected:
  // The port is tied to the new host before LoadForm builds any control. A failed assertion ends
  // only this function and not the test that called it.
  void Open(int16_t mode, const char* text = kForm) {
    host_ = std::make_unique<Host>(&port_, mode);
    port_.host = host_.get();
    FormDocument doc;
    std::string error;
    ASSERT_TRUE(ReadForm(text, &doc, &error)) << error;
    ASSERT_TRUE(host_->LoadForm(doc, ".", &form_, &error)) << error;
    p1_ = host_->FindControl(*form_, "P1");
  }
  int Index(const char* name) { return p1_->cls->FindProperty(name); }
  // user is true by default, so the tests meet the same mode checks as a person or a script; false
  // would pass them by.
  int32_t Set(const char* name, Literal v, bool user = true) {
    return host_->SetProperty(*p1_, Index(name), nullptr, v, user);
  }
  // Uses EXPECT because GoogleTest's ASSERT macros return without a value and so cannot stand in a
  // function that returns one. After a failure the caller goes on with a default Literal.
  Literal Get(const char* name) {
    Literal v;
    EXPECT_EQ(host_->GetProperty(*p1_, Index(name), nullptr, &v), 0) << name;
    return v;
  }
  // Copies bytes straight from the data block, past the get paths, to tell what is stored from
  // what the host reports. T has to have the width of the field, such as int16_t for Count.
  template <typename T>
  T Data(uint8_t offset) {
    T v;
    std::memcpy(&v, p1_->data.get() + offset, sizeof v);
    return v;
  }
  // Runs the main lines of the script text on the open form: what it
  // printed and reported, and how it ended.
  struct ScriptRun {
    std::string out, err;
    bool done = false;
    int status = 0;
  };
  // Follows the host program's order: parse, check against the form, then run. source becomes the
  // prefix of reported errors; left empty, they begin with the line number.
  void RunScript(const char* text, ScriptRun* run, const char* source = "") {
    Script script;
    std::string error;
    ASSERT_TRUE(ParseScript(text, &script, &error)) << error;
    ASSERT_TRUE(CheckScript(script, *form_, &error)) << error;
    script.source = source;
    // The buffers are shared by all runs, so each run clears them first and copies the results
    // out. Opening them one byte short keeps a zero at the end however much is printed.
    static char out[8192], err[8192];
    std::memset(out, 0, sizeof out);
    std::memset(err, 0, sizeof err);
    FILE* o = fmemopen(out, sizeof out - 1, "w");
    FILE* e = fmemopen(err, sizeof err - 1, "w");
    {
      // The runner goes out of scope before its streams are closed, and the buffers are read only
      // after fclose has flushed them.
      ScriptRunner runner(host_.get(), form_, &script, o, e);
      runner.RunMain();
      run->done = runner.done();
      run->status = runner.status();
    }
    std::fclose(o);
    std::fclose(e);
    run->out = out;
    run->err = err;
  }

  // Declared before host_, so that the host is destroyed first and its port is still there while
  // that happens.
  FakePort port_;
  std::unique_ptr<Host> host_;
  // This and p1_ are borrowed from the host and go stale when the form is unloaded or rebuilt.
  Form* form_ = nullptr;
  Control* p1_ = nullptr;
};

// Saved values have two destinations: Caption and Left show up at the window, Count and Mode in
// the data block.
TEST_F(HostTest, FormBuildsControlsWithCreationAndSavedValues) {
  Open(kModeRun);
  ASSERT_NE(p1_, nullptr);
  EXPECT_EQ(p1_->cls->properties.size(), size_t{probe::kPropertyCount});
  EXPECT_EQ(port_.windows[p1_->window].text, "Hello");
  EXPECT_EQ(port_.windows[p1_->window].left, 5);
  EXPECT_TRUE(port_.windows[p1_->window].visible);
  EXPECT_EQ(Data<int16_t>(probe::kOffCount), 3);
  EXPECT_EQ(Data<int16_t>(probe::kOffMode), 1);
  EXPECT_EQ(Get("Created").number, 1);  // Mode preset: no recreate before
  EXPECT_EQ(Get("Note").text, "kept");
  // The second control's block is zero-filled.
  Control* p2 = host_->FindControl(*form_, "P2");
  // P2 was given no values, so its block shows the starting state. The creation count is skipped
  // because creating the control has already changed it.
  for (int i = 0; i < probe::kDataSize; ++i) {
    if (i == probe::kOffCreated) continue;
    EXPECT_EQ(p2->data[i], 0) << i;
  }
}

// Each flag path: the value written, the result, and the value read back.
TEST_F(HostTest, EveryPropertyPathWritesAndReads) {
  Open(kModeRun);
  // The rows run in order on one control, so each depends on those before it. A refused set must
  // leave the old value: 40000 for Count is an overflow, and the 12 from the row above is read
  // back.
  struct Case {
    const char* name;
    Literal value;
    int32_t set_result;
    Literal read;
  } cases[] = {
      {"Count", Literal::Number(-7), 0, Literal::Number(-7)},  // data both
      {"Count", Literal::Text("12"), 0, Literal::Number(12)},  // text as number
      {"Count", Literal::Number(40000), 6, Literal::Number(12)},     // overflow
      {"Count", Literal::Text("abc"), 13, Literal::Number(12)},      // mismatch
      {"Total", Literal::Number(70000), 0, Literal::Number(70000)},  // 32-bit
      {"Note", Literal::Text("a \"text\""), 0, Literal::Text("a \"text\"")},
      {"Level", Literal::Number(42), 0, Literal::Number(42)},     // messages
      {"Level", Literal::Number(101), 380, Literal::Number(42)},  // control's
      {"Shade", Literal::Number(0xFF8000), 0, Literal::Number(0xFF8000)},
      {"Shade", Literal::Number(0x80000005LL), 0,
       Literal::Number(0x80000005LL)},
      {"Framed", Literal::Number(5), 0, Literal::Number(-1)},  // msg / data
      {"Framed", Literal::Number(0), 0, Literal::Number(0)},
      {"Mode", Literal::Number(3), 380, Literal::Number(1)},     // largest 2
      {"Version", Literal::Number(1), 383, Literal::Number(7)},  // get only
      {"Secret", Literal::Number(1), 382, Literal::Number(0)},   // run time
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Set(c.name, c.value), c.set_result) << c.name;
    EXPECT_EQ(Get(c.name), c.read) << c.name;
  }
  Literal v;
  // Sink can be set but not read, so it does not fit the table, whose rows are all read back.
  EXPECT_EQ(Set("Sink", Literal::Number(9)), 0);
  EXPECT_EQ(host_->GetProperty(*p1_, Index("Sink"), nullptr, &v),
            kErrWriteOnly);
  // Looks at the stored bytes as well, at both widths: two bytes for Framed and four for Total,
  // whose 70000 would not fit into two.
  EXPECT_EQ(Data<int16_t>(probe::kOffFramed), 0);
  EXPECT_EQ(Data<int32_t>(probe::kOffTotal), 70000);
  EXPECT_EQ(Set("HostMode", Literal::Number(1)), kErrReadOnly);
}

// Secret and Name refuse a user's set in run mode and take it here. A new name still has to be
// free on the form and a single identifier, so P2 and a name with a space fail.
TEST_F(HostTest, RunTimeReadOnlyIsWritableAtDesignTime) {
  Open(kModeDesign);
  EXPECT_EQ(Set("Secret", Literal::Number(11)), 0);
  EXPECT_EQ(Get("Secret").number, 11);
  EXPECT_EQ(Set("Name", Literal::Text("Renamed")), 0);
  EXPECT_EQ(p1_->name, "Renamed");
  EXPECT_EQ(Set("Name", Literal::Text("P2")), kErrBadValue);  // taken
  EXPECT_EQ(Set("Name", Literal::Text("no good")), kErrBadValue);
}

// Items has the elements 0 to 3. Both ends are written, then the numbers just outside are refused
// for set and get alike. SetProperty tests only that an index is present, so the range is checked
// beyond it.
TEST_F(HostTest, IndexedPropertiesCheckTheirIndex) {
  Open(kModeRun);
  const int items = Index("Items");
  for (int32_t i : {0, 3}) {
    EXPECT_EQ(host_->SetProperty(*p1_, items, &i,
                                 Literal::Text("x" + std::to_string(i)), true),
              0);
  }
  for (int32_t i : {-1, 4}) {
    EXPECT_EQ(host_->SetProperty(*p1_, items, &i, Literal::Text("y"), true),
              kErrBadIndex);
    Literal v;
    EXPECT_EQ(host_->GetProperty(*p1_, items, &i, &v), kErrBadIndex);
  }
  int32_t three = 3;
  Literal v;
  ASSERT_EQ(host_->GetProperty(*p1_, items, &three, &v), 0);
  EXPECT_EQ(v.text, "x3");
  EXPECT_EQ(host_->GetProperty(*p1_, items, nullptr, &v), kErrBadIndex);
  // An index on a plain property is an illegal call, distinct from the bad index reported when an
  // indexed property gets none.
  EXPECT_EQ(host_->GetProperty(*p1_, Index("Count"), &three, &v),
            kErrIllegalCall);
}

TEST_F(HostTest, StandardPropertiesReachTheWindow) {
  Open(kModeRun);
  // A reference into the port's map, good only as long as P1 keeps this window; a recreation would
  // replace it.
  FakePort::Window& w = port_.windows[p1_->window];
  EXPECT_EQ(Set("Caption", Literal::Text("New")), 0);
  EXPECT_EQ(w.text, "New");
  EXPECT_EQ(Get("Caption").text, "New");
  for (const char* n : {"Left", "Top", "Width", "Height"}) {
    EXPECT_EQ(Set(n, Literal::Number(77)), 0) << n;
    EXPECT_EQ(Get(n).number, 77) << n;
  }
  // Each set sends all four numbers to the port, so the sum is 308 only if none of the earlier
  // ones was lost on the way.
  EXPECT_EQ(w.left + w.top + w.width + w.height, 4 * 77);
  EXPECT_EQ(Set("Width", Literal::Number(-1)), kErrBadValue);
  EXPECT_EQ(Set("FontName", Literal::Text("Courier")), 0);
  EXPECT_EQ(Set("FontSize", Literal::Number(12)), 0);
  EXPECT_EQ(Set("FontBold", Literal::Number(-1)), 0);
  // One font a control, the replaced ones deleted; the control that was
  // given none has the one the host reports, from its creation.
  ASSERT_EQ(port_.fonts.size(), 2u);
  EXPECT_EQ(port_.fonts.at(w.font),
            (FontSpec{"Courier", 12, true, false, false, false}));
  Control* p2 = host_->FindControl(*form_, "P2");
  EXPECT_EQ(port_.fonts.at(port_.windows[p2->window].font), FontSpec{});
  EXPECT_EQ(Set("FontSize", Literal::Number(0)), kErrBadValue);
  EXPECT_EQ(Set("Visible", Literal::Number(0)), 0);
  EXPECT_FALSE(w.visible);
  EXPECT_EQ(Set("Enabled", Literal::Number(0)), 0);
  EXPECT_FALSE(w.enabled);
  EXPECT_EQ(Set("Tag", Literal::Text("t")), 0);
  EXPECT_EQ(Get("Tag").text, "t");
  EXPECT_EQ(Get("hWnd").number, static_cast<int64_t>(p1_->window & 0xFFFF));
  EXPECT_EQ(Get("Parent").number, static_cast<int64_t>(form_->window & 0xFFFF));
  // hWnd has no way to be set and answers read-only, while Name is merely closed at run time and
  // gets the other error.
  EXPECT_EQ(Set("hWnd", Literal::Number(1)), kErrReadOnly);
  EXPECT_EQ(Set("Name", Literal::Text("X")), kErrNotAtRunTime);
  EXPECT_EQ(Get("Name").text, "P1");
  EXPECT_EQ(Set("BackColor", Literal::Number(0xFF)), 0);
  EXPECT_GT(w.invalidated, 0);
  EXPECT_EQ(Get("BackColor").number, 0xFF);
}

TEST_F(HostTest, TabOrderFollowsTabIndexAndTabStopTheWindow) {
  Open(kModeRun);
  Control* p2 = host_->FindControl(*form_, "P2");
  // The form text gives no TabIndex, so the controls stand in the order in which they were
  // written.
  EXPECT_EQ(port_.tab_order, (std::vector<uintptr_t>{p1_->window, p2->window}));
  EXPECT_TRUE(port_.windows[p1_->window].tab_stop);
  // P2 to the front: P1 moves up to 1.
  ASSERT_EQ(host_->SetProperty(*p2, p2->cls->FindProperty("TabIndex"), nullptr,
                               Literal::Number(0), true),
            0);
  EXPECT_EQ(port_.tab_order, (std::vector<uintptr_t>{p2->window, p1_->window}));
  EXPECT_EQ(Get("TabIndex").number, 1);
  ASSERT_EQ(Set("TabStop", Literal::Number(0)), 0);
  EXPECT_FALSE(port_.windows[p1_->window].tab_stop);
}

TEST_F(HostTest, ControlsReachTheOperationsThroughTheirTable) {
  Open(kModeRun);
  const HostOperations* ops = host_->operations();
  for (int s = 0; s < kHostSlotCount; ++s) {
    // The table must have exactly these slots filled and the others null. An operation added to
    // the host has to be added here as well.
    const bool listed =
        s <= 10 || s == 12 || s == 14 || s == 18 || s == 37 || s == 39;
    EXPECT_EQ(ops->slot[s] != nullptr, listed) << s;
  }
  EXPECT_EQ(HostTable(), ops);
  EXPECT_EQ(HostDerefControl(p1_->handle), p1_->data.get());
  // A handle that names no control gives null instead of some other control's block.
  EXPECT_EQ(HostDerefControl(0x7FFF0001), nullptr);
  EXPECT_EQ(HostGetMode(), kModeRun);
  // HostSendMessage goes to the platform class, not the control procedure.
  port_.class_messages.clear();
  EXPECT_EQ(Get("TextLen").number, 5);  // "Hello"
  EXPECT_EQ(port_.class_messages, std::vector<uint16_t>{0x000E});
  // Default processing reaches the class for the control's own window only.
  const auto own = static_cast<HostWindow>(p1_->window & 0xFFFF);
  EXPECT_EQ(HostDefaultProc(p1_->handle, own, 0x000E, 0, 0), 5);
  EXPECT_EQ(HostDefaultProc(p1_->handle, static_cast<HostWindow>(own + 1),
                            0x000E, 0, 0),
            0);
  // One message came from reading TextLen and one from the call with the control's own window. The
  // call with the other window returned 0 without adding a third.
  EXPECT_EQ(port_.class_messages.size(), 2u);
  // HostSetProperty skips the mode check; HostGetProperty gives a string
  // the caller owns.
  EXPECT_EQ(HostSetProperty(p1_->handle, probe::kSecret, 9), 0);
  int32_t v = 0;
  EXPECT_EQ(HostGetProperty(p1_->handle, probe::kSecret, &v), 0);
  EXPECT_EQ(v, 9);
  const size_t live = host_->strings().live();
  EXPECT_EQ(HostGetProperty(p1_->handle, probe::kNote, &v), 0);
  EXPECT_STREQ(HostDerefString(static_cast<HostString>(v)), "kept");
  EXPECT_EQ(host_->strings().live(), live + 1);
  HostDestroyString(static_cast<HostString>(v));
  EXPECT_EQ(host_->strings().live(), live);
  // Strings: lock and unlock count; unknown numbers read as empty.
  const HostString s = HostCreateString(1, "abc");
  EXPECT_STREQ(HostLockString(s), "abc");
  EXPECT_EQ(host_->strings().Locks(s), 1);
  HostUnlockString(s);
  // The second unlock finds the count at 0 and has to leave it there rather than go to -1.
  HostUnlockString(s);
  EXPECT_EQ(host_->strings().Locks(s), 0);
  HostDestroyString(s);
  // The number is not given out again, so the stale one reads as empty and cannot reach a later
  // string.
  EXPECT_STREQ(HostDerefString(s), "");
  EXPECT_STREQ(HostDerefString(HostCreateString(1, nullptr)), "");
  // The dialog runs through the port with its start value.
  EXPECT_EQ(HostDialogBox(nullptr, "PROBEDLG", nullptr, 17), 17);
  EXPECT_EQ(port_.dialogs, std::vector<std::string>{"PROBEDLG"});
  // Probe's list of events has no number 99, so the call is refused rather than used to index past
  // the list.
  EXPECT_EQ(HostFireEvent(p1_->handle, 99, nullptr), kErrIllegalCall);
}

// Fail hands back the number it is set to. An error for which the control gave a text shows that
// text, 30002 without one falls back to general wording with its number, and 381 has the host's
// own text.
TEST_F(HostTest, ErrorsCarryTheControlsOwnText) {
  Open(kModeRun);
  EXPECT_EQ(Set("Fail", Literal::Number(probe::kErrOwnText)),
            probe::kErrOwnText);
  EXPECT_EQ(host_->ErrorText(probe::kErrOwnText), probe::kOwnText);
  EXPECT_EQ(Set("Fail", Literal::Number(30002)), 30002);
  EXPECT_EQ(host_->ErrorText(30002), "Control error 30002");
  EXPECT_EQ(host_->ErrorText(381), "Invalid property array index");
}

TEST_F(HostTest, RecreateRunsCreationAgainAndHandsOverValues) {
  Open(kModeRun);
  // Recreation keeps the Control and replaces just its window, so p1_ stays usable and the old
  // handle is all that needs remembering.
  const uintptr_t old = p1_->window;
  ASSERT_EQ(Set("Level", Literal::Number(9)), 0);
  ASSERT_EQ(Set("Caption", Literal::Text("Again")), 0);
  ASSERT_EQ(Set("Mode", Literal::Number(2)), 0);  // the control recreates
  EXPECT_NE(p1_->window, old);
  EXPECT_EQ(port_.windows.count(old), 0u);
  // One creation came from loading the form and one from the change of Mode, so the count stands
  // at 2.
  EXPECT_EQ(Get("Created").number, 2);
  EXPECT_EQ(Get("Mode").number, 2);
  EXPECT_EQ(Get("Level").number, 9);
  EXPECT_EQ(Get("Count").number, 3);
  // Caption was changed after loading and Left came from the form text; the new window has to
  // receive both.
  EXPECT_EQ(port_.windows[p1_->window].text, "Again");
  EXPECT_EQ(port_.windows[p1_->window].left, 5);
}

TEST_F(HostTest, ModeIsTheHostsAndSwitchesRebuildTheForm) {
  Open(kModeDesign);
  EXPECT_EQ(Get("HostMode").number, kModeDesign);
  ASSERT_EQ(Set("Count", Literal::Number(8)), 0);
  std::string error;
  ASSERT_TRUE(host_->SwitchMode(&form_, kModeRun, &error)) << error;
  // Switching the mode replaces the form and its controls, so the earlier p1_ must not be used
  // past this point.
  p1_ = host_->FindControl(*form_, "P1");
  EXPECT_EQ(Get("HostMode").number, kModeRun);
  EXPECT_EQ(Get("Count").number, 8);  // saved values went across
  // The same property could be set in design mode, which shows that the checks follow the new
  // mode.
  EXPECT_EQ(Set("Secret", Literal::Number(1)), kErrNotAtRunTime);
}

TEST_F(HostTest, EventsArriveInOrderAndNotAtDesignTime) {
  Open(kModeRun);
  std::vector<std::string> seen;
  host_->SetEventSink(
      [&](Control& c, const EventDef& e, const std::vector<int32_t>&) {
        seen.push_back(c.name + "." + e.name);
      });
  EXPECT_EQ(host_->CallMethod(*p1_, "AddItem", {Literal::Text("a")}), 0);
  // Method5 adds its argument to Count and raises Changed: the 3 from the form plus 2 gives the 5
  // read below.
  EXPECT_EQ(host_->CallMethod(*p1_, "Method5", {Literal::Number(2)}), 0);
  EXPECT_EQ(host_->CallMethod(*p1_, "RemoveItem", {Literal::Number(0)}), 0);
  host_->RaiseStandard(*p1_, kEvClick, {});
  host_->RaiseStandard(*p1_, kEvKeyPress, {65});  // not listed by Probe
  EXPECT_EQ(seen,
            (std::vector<std::string>{"P1.Changed", "P1.Emptied", "P1.Click"}));
  EXPECT_EQ(Get("Count").number, 5);
  // The only item was removed above, so there is nothing left at index 0.
  EXPECT_EQ(host_->CallMethod(*p1_, "RemoveItem", {Literal::Number(0)}),
            kErrIllegalCall);
  // Both calls end with the same error by different routes. Frobnicate has no method number, so no
  // message is sent; Method77 is read as number 77 and sent to the control, which does not know
  // it.
  EXPECT_EQ(host_->CallMethod(*p1_, "Frobnicate", {}), kErrNoSuchProperty);
  EXPECT_EQ(host_->CallMethod(*p1_, "Method77", {}), kErrNoSuchProperty);
  EXPECT_EQ(
      host_->CallMethod(*p1_, "Move", {Literal::Number(1), Literal::Number(2)}),
      0);
  EXPECT_EQ(port_.windows[p1_->window].top, 2);
}

TEST_F(HostTest, NoStringOutlivesTheForm) {
  Open(kModeRun);
  const int items = Index("Items");
  // Each round replaces Note, so the earlier text has to be destroyed, and the reads and AddItem
  // make passing strings that must be gone as well. A leak would show as a count that grows with
  // the rounds.
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(Set("Note", Literal::Text("n" + std::to_string(round))), 0);
    int32_t i = round;
    ASSERT_EQ(host_->SetProperty(*p1_, items, &i, Literal::Text("i"), true), 0);
    ASSERT_EQ(host_->CallMethod(*p1_, "AddItem", {Literal::Text("m")}), 0);
    (void)Get("Note");
    (void)Get("Caption");
    (void)host_->DisplayValue(*p1_, Index("Name"));
  }
  // Note's string and the item strings: nothing else is alive.
  EXPECT_EQ(host_->strings().live(), 1u + 4u);
  host_->UnloadForm(form_);
  // Unloading has to release what the control still held, the fonts on the port included.
  EXPECT_EQ(host_->strings().live(), 0u);
  EXPECT_TRUE(port_.fonts.empty());
}

TEST_F(HostTest, FormSavedAndLoadedAgainIsTheSame) {
  Open(kModeDesign);
  ASSERT_EQ(Set("Level", Literal::Number(33)), 0);
  ASSERT_EQ(Set("Tag", Literal::Text("tagged")), 0);
  ASSERT_EQ(Set("FontSize", Literal::Number(10)), 0);
  ASSERT_EQ(Set("BackColor", Literal::Number(0xC0C0C0)), 0);
  ASSERT_EQ(Set("Enabled", Literal::Number(0)), 0);
  ASSERT_EQ(Set("FontBold", Literal::Number(-1)), 0);
  // Saved twice, before and after a reload, and compared both as documents and as text, so that a
  // value lost or written differently on the second pass shows.
  const FormDocument first = host_->SaveForm(*form_);
  const std::string text = WriteForm(first);
  host_->UnloadForm(form_);
  FormDocument doc;
  std::string error;
  ASSERT_TRUE(ReadForm(text, &doc, &error)) << error;
  ASSERT_TRUE(host_->LoadForm(doc, ".", &form_, &error)) << error;
  EXPECT_EQ(host_->SaveForm(*form_), first);
  EXPECT_EQ(WriteForm(host_->SaveForm(*form_)), text);
  // A value dropped on both passes would leave the comparisons equal, so the text is also searched
  // for values that were set.
  EXPECT_NE(text.find("Level = 33"), std::string::npos) << text;
  EXPECT_NE(text.find("Tag = \"tagged\""), std::string::npos) << text;
  EXPECT_EQ(text.find("Secret"), std::string::npos) << text;  // not saved
  // Colours as &H00BBGGRR, truth values as words, as people write them.
  for (const char* line :
       {"    BackColor = &H00C0C0C0\n", "    Enabled = False\n",
        "    FontBold = True\n", "    FontItalic = False\n",
        "  BackColor = &H8000000E\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  }
}

TEST_F(HostTest, FormFaultsNameTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"Library \"./nothing\"\nBegin Form F\nEnd\n",
       "line 1: control library ././nothing: cannot load ././nothing"},
      {"Library \"./probe\"\nBegin Form F\n Begin Gadget G\n End\nEnd\n",
       "line 3: unknown control class Gadget"},
      {"Library \"./probe\"\nBegin Form F\n Begin Probe G\n  Wobble = 1\n "
       "End\nEnd\n",
       "line 4: Probe has no property Wobble"},
      {"Library \"./probe\"\nBegin Form F\n Begin Probe G\n\n  Level = 500\n "
       "End\nEnd\n",
       "line 5: G.Level: error 380: Invalid property value"},
      {"Library \"./probe\"\nBegin Form F\n Begin Probe G\n  Mode = 7\n "
       "End\nEnd\n",
       "line 4: G.Mode: error 380: Invalid property value"},
      {"Library \"./probe\"\nBegin Form F\n Begin Probe G\n  Version = 7\n "
       "End\nEnd\n",
       "line 4: G.Version: error 383: Property is read-only"},
      {"Library \"./probe\"\nBegin Form F\n Width = \"wide\"\nEnd\n",
       "line 3: form F.Width: error 13: Type mismatch"},
      {"Library \"./probe\"\nBegin Form F\n Begin Probe G\n  Name = \"H\"\n "
       "End\nEnd\n",
       "line 4: the name is given on the Begin line"},
  };
  // Open is not used because it asserts that loading succeeds. One host serves all the rows, so
  // each failed load has to leave it ready for the next.
  host_ = std::make_unique<Host>(&port_, kModeDesign);
  port_.host = host_.get();
  for (const Case& c : cases) {
    FormDocument doc;
    std::string error;
    ASSERT_TRUE(ReadForm(c.text, &doc, &error)) << error;
    Form* f = nullptr;
    EXPECT_FALSE(host_->LoadForm(doc, ".", &f, &error));
    EXPECT_EQ(error, c.error);
    // A refused form leaves nothing behind, neither a form in the host nor strings of controls
    // that were already built.
    EXPECT_EQ(host_->form(), nullptr);
    EXPECT_EQ(host_->strings().live(), 0u);
  }
}

TEST_F(HostTest, ScriptSetsReadsCallsAndHandlesEvents) {
  Open(kModeRun);
  const char* text =
      "set P1.Caption = \"from \" & \"script\"\n"
      "set P1.Items(1) = \"second\"\n"
      "print P1.Caption, P1.Count + 1, P1.Items(1)\n"
      "on P1.Changed\n"
      "  print \"changed to\", P1.Count\n"
      "end\n"
      "call P1.Method5 4\n"
      "onerror continue\n"
      "set P1.Items(9) = \"x\"\n"
      "set P1.Fail = 30001\n"
      "onerror stop\n"
      "set Main.Caption = \"titled\"\n"
      "print Main.Caption\n"
      "set P1.Level = 1000\n"
      "print \"not reached\"\n";
  ScriptRun run;
  ASSERT_NO_FATAL_FAILURE(RunScript(text, &run));
  EXPECT_TRUE(run.done);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "from script 4 second\n"
            "event P1.Changed\n"
            "changed to 7\n"
            "titled\n");
  EXPECT_EQ(run.err,
            "line 9: error 381: Invalid property array index (P1.Items)\n"
            "line 10: error 30001: Probe failed on purpose. (P1.Fail)\n"
            "line 14: error 380: Invalid property value (P1.Level)\n"
            "script stopped\n");
}

// An element's index must be a 32-bit number, whether the script reads the
// property or writes it; nothing is read or written when it is not.
TEST_F(HostTest, ScriptRefusesAnIndexThatIsNotANumber) {
  Open(kModeRun);
  // The indexes are a text, a number above the signed 32-bit range and one just below it,
  // -2147483649. The final print of 3 shows that the script went on and that Count was not
  // touched.
  const char* text =
      "onerror continue\n"
      "set P1.Items(\"one\") = \"x\"\n"
      "print P1.Items(\"one\")\n"
      "set P1.Items(4294967295) = \"x\"\n"
      "print P1.Items(0 - 2147483649)\n"
      "print P1.Count\n";
  ScriptRun run;
  ASSERT_NO_FATAL_FAILURE(RunScript(text, &run));
  EXPECT_EQ(run.out, "3\n");
  const std::string refused =
      ": error 13: Type mismatch (P1.Items: the index must be a number)\n";
  EXPECT_EQ(run.err, "line 2" + refused + "line 3" + refused + "line 4" +
                         refused + "line 5" + refused);
}

// + and - before &, parentheses, every comparison of numbers and of texts,
// and an error naming the script's file.
TEST_F(HostTest, ScriptComputesDecidesAndNamesItsFile) {
  Open(kModeRun);
  const char* text =
      "print \"n=\" & 5 + 3 - 1, (1 + 2) & (3 - 4)  # 8 and 3-1\n"
      "if P1.Count = 3\n"
      "  print \"three\"\n"
      "else\n"
      "  print \"not three\"\n"
      "end\n"
      "if 1 = 2\n print \"a\"\n end\n"
      "if 1 <> 2\n print \"b\"\n end\n"
      "if 2 < 10\n print \"c\"\n end\n"          // numbers as numbers
      "if \"10\" < \"2\"\n print \"d\"\n end\n"  // texts as texts
      "if 3 > 2\n print \"e\"\n end\n"
      "if 2 >= 2\n print \"f\"\n end\n"
      "if 3 <= 2\n print \"g\"\n else\n print \"h\"\n end\n"
      "if P1.Caption = \"Hello\"\n"
      "  if P1.Count > 5\n print \"i\"\n else\n print \"j\"\n end\n"
      "end\n"
      "print \"x\" + 1\n";
  ScriptRun run;
  ASSERT_NO_FATAL_FAILURE(RunScript(text, &run, "decide.bas"));
  EXPECT_EQ(run.out, "n=7 3-1\nthree\nb\nc\nd\ne\nf\nh\nj\n");
  EXPECT_EQ(run.err,
            "decide.bas: line 37: error 13: Type mismatch (operator + needs "
            "numbers)\nscript stopped\n");

  ScriptRun mixed;
  // Run without a source name, so the report starts at the line number. A number and a text are
  // not converted to each other for a comparison, even where both read 1.
  ASSERT_NO_FATAL_FAILURE(RunScript("if 1 = \"1\"\nend\n", &mixed));
  EXPECT_EQ(mixed.err,
            "line 1: error 13: Type mismatch (if compares a text with a "
            "number)\nscript stopped\n");
}

// A handler that raises its own event again and again stops at the bound
// with the line that raised the last one.
TEST_F(HostTest, EventsNestAtMostToTheirBound) {
  Open(kModeRun);
  const char* text =
      "on P1.Changed\n"
      "  call P1.Method5 1\n"
      "end\n"
      "call P1.Method5 1\n"
      "print \"not reached\"\n";
  ScriptRun run;
  ASSERT_NO_FATAL_FAILURE(RunScript(text, &run, "deep.bas"));
  EXPECT_TRUE(run.done);
  EXPECT_EQ(run.status, 1);
  std::string events;
  // Runs to the bound inclusive, which makes 65 lines for a bound of 64: the event that is refused
  // has its line printed as well.
  for (int i = 0; i <= kEventDepth; ++i) events += "event P1.Changed\n";
  EXPECT_EQ(run.out, events);
  EXPECT_EQ(run.err,
            "deep.bas: line 2: event P1.Changed raised while 64 events are "
            "being handled: events nest at most 64 deep\nscript stopped\n");
}

TEST_F(HostTest, HandlersAreCheckedAgainstTheFormBeforeAnythingRuns) {
  Open(kModeRun);
  struct Case {
    const char* text;
    const char* error;  // "" when the script is sound
  } cases[] = {
      {"on p1.click\nend\n", ""},
      {"on Nobody.Click\nend\n", "line 1: no control named Nobody"},
      {"on P1.Clik\nend\n", "line 1: Probe P1 has no event Clik"},
      {"on Main.Click\nend\n", "line 1: the form Main raises no events"},
      {"print 1\non P1.Click\n print Button\nend\n",
       "line 3: Click has no parameter Button"},
      {"on P1.Changed\n if 1 = 1\n else\n  set P1.Count = X\n end\nend\n",
       "line 4: Changed has no parameter X"},
  };
  for (const Case& c : cases) {
    Script script;
    std::string error;
    ASSERT_TRUE(ParseScript(c.text, &script, &error)) << c.text << error;
    // The check has to succeed exactly for the rows whose expected error is empty.
    EXPECT_EQ(CheckScript(script, *form_, &error), *c.error == 0) << c.text;
    if (*c.error != 0) {
      EXPECT_EQ(error, c.error) << c.text;
    }
  }
}

}  // namespace
}  // namespace host
