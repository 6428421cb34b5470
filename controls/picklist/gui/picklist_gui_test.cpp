// The PickList control in the host, on the real display: real input in each
// style, compared with the platform's own list box given the same input;
// the properties and methods as a user's program calls them through the
// host; the list unchanged by refused calls, and painted after them as
// after changes made; a burst of changes painted once; the design-time
// look; the rebuild on Style and Sorted; out of memory and out of space.
// clang-format off
#include "testing/gui/gtest_winelib.h"  // before any Windows header
// clang-format on

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/picklist/list_box_requests.h"
#include "controls/picklist/picklist_model.h"
#include "host/form_file.h"
#include "host/host.h"
#include "host/wine_port.h"
#include "testing/gui/gui_test_tools.h"

namespace {

using host::Literal;
using namespace picklist;

// What a list box shows of its selection: each item's state, the current
// item and the caret.
struct Selection {
  std::vector<std::string> texts;
  std::vector<int32_t> data;
  std::vector<bool> selected;
  int current = -1;
  int caret = -1;
  // Equality takes in all five members, so a check that a refused call left the list unchanged
  // also catches lost item data or a caret that moved.
  bool operator==(const Selection&) const = default;
};

// The list is read through window messages alone, so the same function serves the control's window
// and the plain list box it is compared with. LB_GETTEXT takes no buffer length, so item texts
// must stay below 256 characters.
Selection Snapshot(HWND box) {
  Selection s;
  const int n = static_cast<int>(SendMessageA(box, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char text[256] = {};
    SendMessageA(box, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
    s.texts.emplace_back(text);
    s.data.push_back(
        static_cast<int32_t>(SendMessageA(box, LB_GETITEMDATA, i, 0)));
    // LB_GETSEL answers a positive number for a selected item, 0 for an unselected one and -1 on
    // error; comparing with 0 keeps an error from counting as selected.
    s.selected.push_back(SendMessageA(box, LB_GETSEL, i, 0) > 0);
  }
  s.current = static_cast<int>(SendMessageA(box, LB_GETCURSEL, 0, 0));
  s.caret = static_cast<int>(SendMessageA(box, LB_GETCARETINDEX, 0, 0));
  return s;
}

// Used for failure messages: two items with the first selected come out as "Cherry/100* apple/101
// current 0 caret 0".
std::string Show(const Selection& s) {
  std::string out;
  for (size_t i = 0; i < s.texts.size(); ++i) {
    out += s.texts[i] + "/" + std::to_string(s.data[i]) +
           (s.selected[i] ? "*" : "") + " ";
  }
  return out + "current " + std::to_string(s.current) + " caret " +
         std::to_string(s.caret);
}

// The order added differs from the sorted order, and upper and lower case are mixed. With case
// ignored the list sorts to apple, Banana, Cherry, date, Elder, fig; a sort by character code
// would put the capitals first.
const char* const kFruits[] = {"Cherry", "apple", "Banana",
                               "date",   "Elder", "fig"};

// The form of the tests: one PickList of the given style.
std::string FormText(int style, bool sorted) {
  // Style and Sorted are part of the form text, so a test begins with them already chosen and has
  // made no property call of its own.
  return "Library \"picklist\"\n"
         "Begin Form Main\n"
         "  Left = 20\n  Top = 20\n  Width = 300\n  Height = 200\n"
         "  Begin PickList Fruits\n"
         "    Left = 10\n    Top = 10\n    Width = 160\n    Height = 120\n"
         "    Style = " +
         std::to_string(style) +
         "\n"
         "    Sorted = " +
         (sorted ? "True" : "False") +
         "\n"
         "  End\n"
         "End\n";
}

class PickListGui : public ::testing::Test {
 protected:
  void Start(int style, bool sorted, int16_t mode = kModeRun) {
    StartForm(FormText(style, sorted), mode);
  }
  // A form of the given text, with a PickList named Fruits.
  void StartForm(const std::string& text, int16_t mode = kModeRun) {
    host_ = std::make_unique<host::Host>(&port_, mode);
    port_.SetHost(host_.get());
    host_->SetLibraryFolders({gui_test::ProgramFolder()});
    host_->SetEventSink([this](host::Control&, const host::EventDef& ev,
                               const std::vector<int32_t>&) {
      if (ev.name == "Click" || ev.name == "DblClick")
        events_.push_back(ev.name);
    });
    host::FormDocument doc;
    std::string error;
    ASSERT_TRUE(host::ReadForm(text, &doc, &error)) << error;
    ASSERT_TRUE(host_->LoadForm(doc, gui_test::ProgramFolder(), &form_, &error))
        << error;
    list_ = host_->FindControl(*form_, "Fruits");
    ASSERT_NE(list_, nullptr);
    ASSERT_TRUE(gui_test::WaitVisible(FormWindow()));
  }
  void TearDown() override {
    if (host_ != nullptr && form_ != nullptr) host_->UnloadForm(form_);
    host_.reset();
  }

  HWND FormWindow() const { return reinterpret_cast<HWND>(form_->window); }
  // The handle is read from the control on each call because changing Style or Sorted can rebuild
  // the window. Call Box() again after such a change instead of keeping an earlier handle.
  HWND Box() const { return reinterpret_cast<HWND>(list_->window); }

  int32_t Set(int property, Literal v) {
    return host_->SetProperty(*list_, property, nullptr, v, true);
  }
  int32_t SetAt(int property, int32_t i, Literal v) {
    // The element is passed by address, since a null pointer is how Set and Get say that the
    // property is not indexed.
    return host_->SetProperty(*list_, property, &i, v, true);
  }
  int32_t Get(int property, Literal* v) {
    return host_->GetProperty(*list_, property, nullptr, v);
  }
  int32_t GetAt(int property, int32_t i, Literal* v) {
    return host_->GetProperty(*list_, property, &i, v);
  }
  int64_t Number(int property) {
    Literal v;
    // A failed read is recorded with the property's number and the test goes on, so the returned
    // value means something only when no failure was reported.
    EXPECT_EQ(Get(property, &v), 0) << property;
    return v.number;
  }
  std::string TextOf(int property) {
    Literal v;
    EXPECT_EQ(Get(property, &v), 0) << property;
    return v.text;
  }
  int32_t Add(const std::string& text) {
    return host_->CallMethod(*list_, "AddItem", {Literal::Text(text)});
  }
  // The position is passed on unchecked, so that tests can hand the control positions outside the
  // list.
  int32_t AddAt(const std::string& text, int64_t at) {
    return host_->CallMethod(*list_, "AddItem",
                             {Literal::Text(text), Literal::Number(at)});
  }
  int32_t Remove(int64_t at) {
    return host_->CallMethod(*list_, "RemoveItem", {Literal::Number(at)});
  }
  // The fruits, item data 100, 101, ... in the order they were added.
  void Fill() {
    // Item data is set in a second pass because in a sorted list a later addition can move an
    // earlier item.
    for (const char* f : kFruits) ASSERT_EQ(Add(f), 0) << f;
    int32_t data = 100;
    for (const char* f : kFruits) {
      // Each item is found by its text, searching from -1 so that the whole list is covered. In a
      // sorted list Cherry gets 100 at index 2 and apple gets 101 at index 0; unsorted, the data
      // simply runs 100 to 105 from the top.
      const int at = static_cast<int>(SendMessageA(
          Box(), LB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>(f)));
      ASSERT_EQ(SetAt(kItemData, at, Literal::Number(data++)), 0);
    }
  }

  // Declared before host_, which holds a pointer to it: members are destroyed in reverse order, so
  // the port outlives the host.
  host::WinePort port_;
  std::unique_ptr<host::Host> host_;
  host::Form* form_ = nullptr;
  host::Control* list_ = nullptr;
  std::vector<std::string> events_;
};

// ---- Real input, against the platform's own list box -----------------------

// The platform's list box with the same styles, font and size as the
// control's, in a window of its own to the right; its notifications are
// recorded as the events they stand for.
std::vector<std::string>* g_reference_events = nullptr;

// A list box reports to its parent with WM_COMMAND, the notification code in the high word of wp.
// A window procedure has no link to the running test, hence the global pointer; while it is null
// nothing is recorded.
LRESULT CALLBACK ReferenceParent(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COMMAND && g_reference_events != nullptr) {
    if (HIWORD(wp) == LBN_SELCHANGE) g_reference_events->push_back("Click");
    if (HIWORD(wp) == LBN_DBLCLK) g_reference_events->push_back("DblClick");
  }
  return DefWindowProcA(w, m, wp, lp);
}

struct Reference {
  HWND frame = nullptr;
  HWND box = nullptr;
  // Destroying the frame destroys the child list box with it, so box needs no call of its own. As
  // a destructor this also runs when a failed ASSERT leaves the test early.
  ~Reference() {
    if (frame != nullptr) DestroyWindow(frame);
  }
};

void MakeReference(HWND like, Reference* r) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = ReferenceParent;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = "PickListReference";
  // When several cases run in one process, the later registrations fail and the class from the
  // first one stays in use, so the result is not looked at.
  RegisterClassA(&wc);
  RECT rc;
  // These are screen coordinates, of which just the differences are used: they give the outer
  // width and height that CreateWindowA expects.
  GetWindowRect(like, &rc);
  r->frame = CreateWindowA("PickListReference", "reference",
                           WS_OVERLAPPEDWINDOW | WS_VISIBLE, 360, 20, 300, 200,
                           nullptr, nullptr, wc.hInstance, nullptr);
  // Copying the style bits carries over the selection mode, the sorting and the LBS_NOTIFY bit,
  // without which the list box would send its parent no selection or double-click notifications.
  const LONG style = GetWindowLongA(like, GWL_STYLE) | WS_VISIBLE;
  // For a child window the menu argument is its identifier; ReferenceParent does not look at it.
  r->box = CreateWindowA("ListBox", "", style, 10, 10, rc.right - rc.left,
                         rc.bottom - rc.top, r->frame,
                         reinterpret_cast<HMENU>(7), wc.hInstance, nullptr);
  // Item height follows the font, so with the same font the same item numbers lie at matching
  // places in both boxes.
  SendMessageA(r->box, WM_SETFONT, SendMessageA(like, WM_GETFONT, 0, 0), TRUE);
  const int n = static_cast<int>(SendMessageA(like, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char text[256] = {};
    SendMessageA(like, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
    // LB_INSERTSTRING puts the item at the given index even in a box with LBS_SORT, so the order
    // is copied as it stands. The comparison therefore proves nothing about sorting; the test
    // checks that against a written list.
    SendMessageA(r->box, LB_INSERTSTRING, i, reinterpret_cast<LPARAM>(text));
    SendMessageA(r->box, LB_SETITEMDATA, i,
                 SendMessageA(like, LB_GETITEMDATA, i, 0));
  }
}

// The point is 12 pixels in from the left and halfway down the item: an item from 16 to 32 gives y
// = 24. The rectangle is not cut to the visible part, so the item must be scrolled into view for a
// click to hit it.
POINT ItemPoint(HWND box, int i) {
  RECT r;
  SendMessageA(box, LB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
  return gui_test::ScreenPoint(box, r.left + 12, (r.top + r.bottom) / 2);
}

// One person's way through a list: clicks, Shift- and Ctrl-clicks, arrow
// keys, the space bar, a double-click. After each step, what the list
// shows.
std::vector<Selection> WalkThrough(HWND box) {
  // One snapshot follows each of the nine steps, so index i names the same step in both lists
  // being compared. The first click also gives the box the keyboard focus that the later keys
  // need.
  std::vector<Selection> seen;
  auto settle = [&] {
    gui_test::Pump(600);  // past the double-click time
    seen.push_back(Snapshot(box));
  };
  gui_test::Click(ItemPoint(box, 1));
  settle();
  // In the extended style this selects the run from the anchor at 1 to item 3, that is 1, 2 and 3.
  // The Ctrl-click on 0 that follows adds an item without dropping those.
  gui_test::Click(ItemPoint(box, 3), gui_test::Button::kLeft, gui_test::kShift);
  settle();
  gui_test::Click(ItemPoint(box, 0), gui_test::Button::kLeft,
                  gui_test::kControl);
  settle();
  gui_test::Key("Down");
  settle();
  // In the multiple style the caret has gone from 0 to 1 with the Down key, so the space bar takes
  // back the selection that the first click gave item 1.
  gui_test::Key("space");
  settle();
  gui_test::Key("Down", gui_test::kShift);
  settle();
  gui_test::Click(ItemPoint(box, 5));
  settle();
  gui_test::Key("Up");
  settle();
  // This has to stay the last step: the test expects DblClick to be the final event and to come
  // once.
  gui_test::DoubleClick(ItemPoint(box, 2));
  settle();
  return seen;
}

struct StyleCase {
  int style;
  bool sorted;
};

class PickListInput : public PickListGui,
                      public ::testing::WithParamInterface<StyleCase> {};

TEST_P(PickListInput,
       SelectionMovesAsThePlatformsListBoxAndRaisesEachEventOnce) {
  const StyleCase c = GetParam();
  Start(c.style, c.sorted);
  Fill();
  ASSERT_TRUE(
      gui_test::PumpUntil([&] { return Snapshot(Box()).texts.size() == 6; }));
  // The control is walked through before the reference exists, since a second window coming up
  // could take the focus and the keys meant for the control.
  const std::vector<Selection> ours = WalkThrough(Box());
  gui_test::SavePng(
      gui_test::ReadWindow(FormWindow(), false),
      gui_test::ArtifactPath("picklist_input_" + std::to_string(c.style) +
                             (c.sorted ? "_sorted" : "") + ".png"));

  std::vector<std::string> reference_events;
  // Set before the reference is made, so that its notifications are recorded from the start, and
  // taken away again after the walk.
  g_reference_events = &reference_events;
  Reference ref;
  MakeReference(Box(), &ref);
  ASSERT_TRUE(gui_test::WaitVisible(ref.frame));
  const std::vector<Selection> theirs = WalkThrough(ref.box);
  g_reference_events = nullptr;

  // Equal lengths are required first because the loop indexes both lists by the same number.
  ASSERT_EQ(ours.size(), theirs.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    EXPECT_EQ(ours[i], theirs[i])
        << "step " << i << "\n ours:   " << Show(ours[i])
        << "\n theirs: " << Show(theirs[i]);
  }
  // Comparing the whole sequences finds an event that is raised twice, lost or out of order even
  // where the selections agree.
  EXPECT_EQ(events_, reference_events);
  ASSERT_FALSE(events_.empty());
  EXPECT_EQ(events_.back(), "DblClick");
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "DblClick"), 1);
  // The walk changed the selection in every style.
  EXPECT_NE(ours.front(), ours.back());
  if (c.sorted) {
    EXPECT_EQ(ours.back().texts,
              (std::vector<std::string>{"apple", "Banana", "Cherry", "date",
                                        "Elder", "fig"}));
  } else {
    EXPECT_EQ(ours.back().texts.front(), "Cherry");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Styles, PickListInput,
    ::testing::Values(StyleCase{0, false}, StyleCase{0, true},
                      StyleCase{1, false}, StyleCase{1, true},
                      StyleCase{2, false}, StyleCase{2, true}),
    [](const ::testing::TestParamInfo<StyleCase>& i) {
      // Test names must be unique and made of letters, digits or underscores, so style and sorting
      // are joined into names such as SingleSorted.
      return std::string(i.param.style == 0   ? "Single"
                         : i.param.style == 1 ? "Extended"
                                              : "Multiple") +
             (i.param.sorted ? "Sorted" : "Unsorted");
    });

// ---- Properties and methods through the host --------------------------------

TEST_F(PickListGui, EveryPropertyAsAUsersProgramReadsAndWritesIt) {
  Start(kSingle, false);
  Fill();
  // A list box that can show all its items keeps its top at 0, so without the smaller height the
  // write of TopIndex 1 further down would have no effect.
  ASSERT_EQ(Set(kHeight, Literal::Number(40)),
            0);  // room for two items: it scrolls
  EXPECT_EQ(Number(kListCount), 6);
  EXPECT_EQ(Number(kSelCount), -1);  // single selection
  EXPECT_EQ(Number(kListIndex), -1);
  EXPECT_EQ(Number(kEmpty), 0);
  // Comparing the low 16 bits makes the sign of a 16-bit handle irrelevant: 0x9000 matches even
  // when it is read as -28672.
  EXPECT_EQ(Number(kHwnd) & 0xFFFF,
            static_cast<int64_t>(reinterpret_cast<uintptr_t>(Box()) & 0xFFFF));
  EXPECT_EQ(TextOf(kText), "");
  EXPECT_EQ(Set(kText, Literal::Text("x")), kErrIllegalCall);
  ASSERT_EQ(Set(kTopIndex, Literal::Number(1)), 0);
  EXPECT_EQ(Number(kTopIndex), 1);

  struct Case {
    int property;
    // The mark for "not indexed" is -99 because -1 is itself one of the element numbers being
    // tested.
    int32_t element;  // -99: not indexed
    Literal value;
    int32_t error;
  };
  // The writes build on each other, so their order matters: ListIndex makes 2 current, Selected
  // then makes 3 current, and the Text write therefore changes item 3. The refused writes come
  // last, and the checks after the loop rely on what the accepted ones left.
  const Case writes[] = {
      {kListIndex, -99, Literal::Number(2), 0},
      {kList, 4, Literal::Text("Elderberry"), 0},
      {kItemData, 5, Literal::Number(-123456), 0},
      {kSelected, 3, Literal::Number(-1), 0},  // single: 3 becomes current
      {kText, -99, Literal::Text("Dates"), 0},
      {kListIndex, -99, Literal::Number(6), kErrBadIndex},
      {kListIndex, -99, Literal::Number(-2), kErrBadIndex},
      {kList, 6, Literal::Text("x"), kErrBadIndex},
      {kList, -1, Literal::Text("x"), kErrBadIndex},
      {kItemData, 6, Literal::Number(1), kErrBadIndex},
      {kSelected, -1, Literal::Number(-1), kErrBadIndex},
      {kStyle, -99, Literal::Number(3), kErrBadValue},
  };
  for (const Case& w : writes) {
    // Taken anew for each write, so a refused write is compared with the state just before it and
    // not with the list as first filled.
    const Selection before = Snapshot(Box());
    const int32_t got = w.element == -99
                            ? Set(w.property, w.value)
                            : SetAt(w.property, w.element, w.value);
    EXPECT_EQ(got, w.error)
        << "property " << w.property << " element " << w.element;
    if (w.error != 0) {
      EXPECT_EQ(Snapshot(Box()), before) << "property " << w.property;
    }
  }
  EXPECT_EQ(Number(kListIndex), 3);
  EXPECT_EQ(Number(kStyle), kSingle);  // 380 kept the old style
  Literal v;
  ASSERT_EQ(GetAt(kList, 4, &v), 0);
  EXPECT_EQ(v.text, "Elderberry");
  ASSERT_EQ(GetAt(kItemData, 4, &v), 0);
  EXPECT_EQ(v.number, 104);  // kept by the replacement
  ASSERT_EQ(GetAt(kItemData, 5, &v), 0);
  EXPECT_EQ(v.number, -123456);
  EXPECT_EQ(TextOf(kText), "Dates");
  ASSERT_EQ(GetAt(kList, 3, &v), 0);
  EXPECT_EQ(v.text, "Dates");
  ASSERT_EQ(GetAt(kSelected, 3, &v), 0);
  EXPECT_NE(v.number, 0);
  // With six items, -1 and 6 are the nearest numbers outside the valid range 0 to 5.
  for (int32_t i : {-1, 6}) {
    for (int p : {kList, kSelected, kItemData}) {
      EXPECT_EQ(GetAt(p, i, &v), kErrBadIndex) << p << " " << i;
    }
  }
  // SelList has no entries under single selection, so even index 0 is refused although item 3 is
  // selected at this point.
  for (int32_t i : {-1, 0, 1}) EXPECT_EQ(GetAt(kSelList, i, &v), kErrBadIndex);

  // Read-only at run time.
  EXPECT_NE(Set(kListCount, Literal::Number(1)), 0);
  // Any error will do for the read-only properties; the test does not fix which one.
  EXPECT_NE(Set(kFindIndex, Literal::Number(1)), 0);

  // Text with no current item.
  ASSERT_EQ(Set(kListIndex, Literal::Number(-1)), 0);
  // Unlike -2 in the table above, -1 is accepted and means no current item. Text then reads as
  // empty without an error, while writing it is refused.
  EXPECT_EQ(TextOf(kText), "");
  const Selection before = Snapshot(Box());
  EXPECT_EQ(Set(kText, Literal::Text("y")), kErrIllegalCall);
  EXPECT_EQ(Snapshot(Box()), before);

  // Empty := False empties too.
  ASSERT_EQ(Set(kEmpty, Literal::Number(0)), 0);
  EXPECT_EQ(Number(kListCount), 0);
  // Once the list is empty, Empty reads as -1, the value of True, although False was what was
  // written.
  EXPECT_EQ(Number(kEmpty), -1);
}

// A position outside the list gives kErrIllegalCall from the methods, where the indexed properties
// give kErrBadIndex. AddItem takes 0 to ListCount, so with six items 6 is accepted and 7 refused;
// RemoveItem stops at 5.
TEST_F(PickListGui, MethodsAtTheirBoundaries) {
  Start(kSingle, false);
  Fill();
  const Selection before = Snapshot(Box());
  EXPECT_EQ(AddAt("Grape", 7), kErrIllegalCall);
  EXPECT_EQ(AddAt("Grape", -1), kErrIllegalCall);
  EXPECT_EQ(Remove(6), kErrIllegalCall);
  EXPECT_EQ(Remove(-1), kErrIllegalCall);
  EXPECT_EQ(Snapshot(Box()), before);
  EXPECT_EQ(AddAt("Grape", 6), 0);  // at ListCount: appended
  EXPECT_EQ(AddAt("Kiwi", 0), 0);
  Selection s = Snapshot(Box());
  EXPECT_EQ(s.texts.back(), "Grape");
  EXPECT_EQ(s.texts.front(), "Kiwi");
  // There are eight items now, with Grape at 7 and Kiwi at 0. Removing the last one first leaves
  // Kiwi's position alone; the other way round Grape would have moved to 6 and 7 would be refused.
  EXPECT_EQ(Remove(7), 0);
  EXPECT_EQ(Remove(0), 0);
  EXPECT_EQ(Snapshot(Box()).texts, before.texts);
}

TEST_F(PickListGui, ListIndexGives381BeforeTheSingleSelectionError) {
  Start(kExtended, false);
  Fill();
  const Selection before = Snapshot(Box());
  // The range is checked before the style: 6 is outside the list and gives the index error, while
  // 1 is a valid index and gets as far as the single-selection error.
  EXPECT_EQ(Set(kListIndex, Literal::Number(6)), kErrBadIndex);
  EXPECT_EQ(Set(kListIndex, Literal::Number(1)), kErrSingleOnly);
  EXPECT_EQ(host_->ErrorText(kErrSingleOnly), kSingleOnlyText);
  EXPECT_EQ(Snapshot(Box()), before);
  EXPECT_EQ(Number(kSelCount), 0);
  ASSERT_EQ(SetAt(kSelected, 2, Literal::Number(-1)), 0);
  ASSERT_EQ(SetAt(kSelected, 4, Literal::Number(-1)), 0);
  EXPECT_EQ(Number(kSelCount), 2);
  Literal v;
  // SelList goes from a place among the selected items to an item's index. With 2 and 4 selected,
  // SelList(1) is 4, and 2 is already past the end.
  ASSERT_EQ(GetAt(kSelList, 1, &v), 0);
  EXPECT_EQ(v.number, 4);
  EXPECT_EQ(GetAt(kSelList, 2, &v), kErrBadIndex);
}

TEST_F(PickListGui, ReplacingAnItemOfASortedListKeepsItsDataAndPlace) {
  Start(kMultiple, true);
  Fill();
  ASSERT_EQ(Snapshot(Box()).texts.front(), "apple");
  ASSERT_EQ(SetAt(kSelected, 0, Literal::Number(-1)), 0);
  // Sorting would put Zucchini last, at 5. A replacement made by deleting and adding would land
  // there, so this shows that the new text keeps place 0, along with apple's data 101 and its
  // selection.
  ASSERT_EQ(SetAt(kList, 0, Literal::Text("Zucchini")), 0);
  const Selection s = Snapshot(Box());
  EXPECT_EQ(s.texts.front(), "Zucchini");
  EXPECT_EQ(s.data.front(), 101);
  EXPECT_TRUE(s.selected.front());
}

TEST_F(PickListGui, FindStringReadsBackTheWholeItem) {
  Start(kSingle, false);
  Fill();
  // The search matches the start of an item and ignores case, so "ELD" finds Elder at 4. A search
  // that finds nothing, as with "grape" below, is no error: the write succeeds, the text reads as
  // empty and the index as -1.
  ASSERT_EQ(Set(kFindString, Literal::Text("ELD")), 0);
  EXPECT_EQ(TextOf(kFindString), "Elder");
  EXPECT_EQ(Number(kFindIndex), 4);
  ASSERT_EQ(Set(kFindString, Literal::Text("grape")), 0);
  EXPECT_EQ(TextOf(kFindString), "");
  EXPECT_EQ(Number(kFindIndex), -1);
}

TEST_F(PickListGui, FontZeroStandsForTheSystemFont) {
  Start(kSingle, false);
  SendMessageA(Box(), WM_SETFONT, 0, TRUE);
  // The same font object, named by its 16-bit handle: the library's copy of
  // the 16-bit layer keeps a handle table of its own, which the host's copy
  // does not see, so the full handle is not found again.
  const HGDIOBJ system = GetStockObject(SYSTEM_FONT);
  const auto got =
      reinterpret_cast<HGDIOBJ>(SendMessageA(Box(), WM_GETFONT, 0, 0));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(got) & 0xFFFF,
            reinterpret_cast<uintptr_t>(system) & 0xFFFF);
  // The low half of a handle is weak evidence by itself, so face name and height are compared as
  // well.
  LOGFONTA a{}, b{};
  ASSERT_EQ(GetObjectA(got, sizeof a, &a), static_cast<int>(sizeof a));
  ASSERT_EQ(GetObjectA(system, sizeof b, &b), static_cast<int>(sizeof b));
  EXPECT_STREQ(a.lfFaceName, b.lfFaceName);
  EXPECT_EQ(a.lfHeight, b.lfHeight);
  HFONT other = CreateFontA(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0,
                            0, 0, 0, "MS Sans Serif");
  SendMessageA(Box(), WM_SETFONT, reinterpret_cast<WPARAM>(other), TRUE);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(Box(), WM_GETFONT, 0, 0)),
            other);
  // The control is put back on the system font before the other font is deleted, so it is not left
  // holding a deleted handle.
  SendMessageA(Box(), WM_SETFONT, 0, TRUE);
  DeleteObject(other);
}

// ---- Painting
// ----------------------------------------------------------------

struct PaintCount {
  WNDPROC former = nullptr;
  int paints = 0;
  int other = 0;  // erasing, frame and scroll bar drawing
};
// Global because the window procedure that counts has no other way to reach the test; the test
// resets it before use.
PaintCount g_paint;

LRESULT CALLBACK CountPaints(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) ++g_paint.paints;
  if (m == WM_NCPAINT || m == WM_ERASEBKGND) ++g_paint.other;
  // The message must still reach the former procedure: an unhandled WM_PAINT leaves the window
  // invalid and would keep coming back. CallWindowProcA is used because the value from
  // SetWindowLongPtrA need not be a plain function address.
  return CallWindowProcA(g_paint.former, w, m, wp, lp);
}

TEST_F(PickListGui, ABurstOfAThousandAdditionsIsPaintedOnce) {
  Start(kSingle, false);
  // The first painting is allowed to finish, so that the picture of the empty list is complete and
  // none of it is counted as part of the burst.
  gui_test::Pump(300);
  const gui_test::Image empty = gui_test::ReadWindow(Box(), false);
  g_paint = PaintCount{};
  g_paint.former = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
      Box(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountPaints)));
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(Add("item " + std::to_string(i)), 0);
  // The sum includes erasing and frame drawing, so a scroll bar redrawn during the additions would
  // show up here too.
  EXPECT_EQ(g_paint.paints + g_paint.other, 0)
      << "nothing drawn before the program yields";
  EXPECT_EQ(gui_test::ReadWindow(Box(), false), empty);
  gui_test::Pump(500);
  // Windows merges the invalid areas of the whole burst and delivers a single WM_PAINT once
  // messages are pumped again.
  EXPECT_EQ(g_paint.paints, 1);
  const gui_test::Image filled = gui_test::ReadWindow(Box(), false);
  gui_test::SavePng(filled, gui_test::ArtifactPath("picklist_burst.png"));
  EXPECT_NE(filled, empty);
  SetWindowLongPtrA(Box(), GWLP_WNDPROC,
                    reinterpret_cast<LONG_PTR>(g_paint.former));
}

TEST_F(PickListGui, AtDesignTimeTheNameShowsAndNoItems) {
  Start(kSingle, false, kModeDesign);
  // Items put into the list box straight away are not drawn at design time.
  SendMessageA(Box(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("WWWWWWWW"));
  // The whole box is marked for erasing and painting, so a list box that did draw its items would
  // have to show them in the picture.
  InvalidateRect(Box(), nullptr, TRUE);
  gui_test::Pump(300);
  const gui_test::Image img = gui_test::ReadWindow(Box());
  gui_test::SavePng(img, gui_test::ArtifactPath("picklist_design.png"));
  const uint32_t window = GetSysColor(COLOR_WINDOW);
  // A system colour keeps red in its low byte, so it is taken apart and put together again in the
  // form the picture's pixels have.
  const uint32_t bg =
      gui_test::Rgb(GetRValue(window), GetGValue(window), GetBValue(window));
  // The name "Fruits" in the top left corner: ink within its first line.
  int ink_top = 0, ink_below = 0;
  // Each pixel that differs from the background is counted. In spite of its name, ink_below takes
  // everything outside the 60 by 16 corner, to its right as well as below it.
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      if (img.At(x, y) == bg) continue;
      (y < 16 && x < 60 ? ink_top : ink_below) += 1;
    }
  }
  EXPECT_GT(ink_top, 20);
  EXPECT_EQ(ink_below, 0);
  EXPECT_EQ(img.At(img.width - 20, img.height / 2), bg);

  // A new name shows at once.
  ASSERT_EQ(Set(kName, Literal::Text("Wide")), 0);
  // The test does not invalidate the window this time, so the repaint has to come from setting the
  // name.
  gui_test::Pump(300);
  const gui_test::Image renamed = gui_test::ReadWindow(Box());
  gui_test::SavePng(renamed,
                    gui_test::ArtifactPath("picklist_design_renamed.png"));
  EXPECT_NE(renamed, img);
}

TEST_F(PickListGui, AtDesignTimeStyleAndSortedAreShownAndSavedAlone) {
  Start(kExtended, true, kModeDesign);
  EXPECT_EQ(host_->DisplayValue(*list_, kStyle), "1 - Entended Selection");
  EXPECT_EQ(host_->DisplayValue(*list_, kSorted), "True");
  ASSERT_EQ(Set(kStyle, Literal::Number(kMultiple)), 0);  // from the sheet
  EXPECT_EQ(host_->DisplayValue(*list_, kStyle), "2 - Multiple Selection");
  // The new style must also reach the real window at design time, not just the value shown for the
  // property.
  EXPECT_NE(GetWindowLongA(Box(), GWL_STYLE) & LBS_MULTIPLESEL, 0);
  const host::FormDocument saved = host_->SaveForm(*form_);
  ASSERT_EQ(saved.controls.size(), 1u);
  std::vector<std::string> own;
  // Besides Style and Sorted, any saved property numbered from kStandardCount up is collected, so
  // saving a further property of the control's own would make the list differ. True is saved as
  // -1.
  for (const host::SavedProperty& p : saved.controls[0].properties) {
    if (p.name == "Style" || p.name == "Sorted" ||
        list_->cls->FindProperty(p.name) >= kStandardCount) {
      own.push_back(p.name + "=" + std::to_string(p.value.number));
    }
  }
  EXPECT_EQ(own, (std::vector<std::string>{"Style=2", "Sorted=-1"}));
}

// Fonts as the host reports them: a list given none in its form draws, from
// its first paint, as one given the reported font (MS Sans Serif 8) in the
// file; a font property the program writes shows at once.
TEST_F(PickListGui, DrawsInTheFontTheHostReportsFromItsFirstPaint) {
  const char* const names[] = {"Fruits", "Given", "Large"};
  const char* const fonts[] = {
      "", "    FontName = \"MS Sans Serif\"\n    FontSize = 8\n",
      "    FontSize = 12\n"};
  std::string text =
      "Library \"picklist\"\nBegin Form Main\n"
      "  Left = 20\n  Top = 20\n  Width = 420\n  Height = 180\n";
  for (int i = 0; i < 3; ++i) {
    text += std::string("  Begin PickList ") + names[i] +
            "\n    Left = " + std::to_string(10 + 130 * i) +
            "\n    Top = 10\n    Width = 120\n    Height = 120\n" + fonts[i] +
            "  End\n";
  }
  StartForm(text + "End\n");
  std::vector<HWND> boxes;
  for (const char* name : names) {
    host::Control* c = host_->FindControl(*form_, name);
    ASSERT_NE(c, nullptr) << name;
    for (const char* f : kFruits) {
      ASSERT_EQ(host_->CallMethod(*c, "AddItem", {Literal::Text(f)}), 0);
    }
    boxes.push_back(reinterpret_cast<HWND>(c->window));
  }
  gui_test::Pump(300);
  const gui_test::Image first = gui_test::ReadWindow(boxes[0]);
  gui_test::SavePng(gui_test::ReadWindow(FormWindow()),
                    gui_test::ArtifactPath("picklist_font_first.png"));
  EXPECT_EQ(first, gui_test::ReadWindow(boxes[1])) << "the first paint";
  EXPECT_NE(first, gui_test::ReadWindow(boxes[2]));

  ASSERT_EQ(Set(kFontSize, Literal::Number(12)), 0);
  gui_test::Pump(300);
  gui_test::SavePng(gui_test::ReadWindow(FormWindow()),
                    gui_test::ArtifactPath("picklist_font_changed.png"));
  EXPECT_EQ(gui_test::ReadWindow(boxes[0]), gui_test::ReadWindow(boxes[2]))
      << "after FontSize = 12";
}

// ---- Rebuilding on Style and Sorted
// ------------------------------------------

TEST_F(PickListGui,
       ChangingStyleAndSortingAtRunTimeKeepsItemsDataAndSelection) {
  Start(kMultiple, false);
  Fill();
  ASSERT_EQ(SetAt(kSelected, 2, Literal::Number(-1)), 0);  // Banana
  ASSERT_EQ(SetAt(kSelected, 4, Literal::Number(-1)), 0);  // Elder
  const HWND old_window = Box();
  const Selection before = Snapshot(Box());

  ASSERT_EQ(Set(kStyle, Literal::Number(kExtended)), 0);
  // Box() is called again here, so the bits are read from whatever window the control has after
  // the change.
  EXPECT_NE(GetWindowLongA(Box(), GWL_STYLE) & LBS_EXTENDEDSEL, 0);
  Selection s = Snapshot(Box());
  EXPECT_EQ(s.texts, before.texts);
  EXPECT_EQ(s.data, before.data);
  EXPECT_EQ(s.selected, before.selected);

  ASSERT_EQ(Set(kSorted, Literal::Number(-1)), 0);
  s = Snapshot(Box());
  EXPECT_EQ(s.texts, (std::vector<std::string>{"apple", "Banana", "Cherry",
                                               "date", "Elder", "fig"}));
  // The data went along with the texts: Cherry, added first with 100, is now third, and apple with
  // 101 leads. Banana's selection likewise moved from 2 to 1, while Elder's stayed at 4.
  EXPECT_EQ(s.data, (std::vector<int32_t>{101, 102, 100, 103, 104, 105}));
  EXPECT_EQ(s.selected,
            (std::vector<bool>{false, true, false, false, true, false}));

  // Single selection holds one: the first of the selected items.
  ASSERT_EQ(Set(kStyle, Literal::Number(kSingle)), 0);
  // Banana at 1 and Elder at 4 were both selected; the lower index is the one kept.
  EXPECT_EQ(Number(kListIndex), 1);
  EXPECT_EQ(TextOf(kText), "Banana");
  EXPECT_EQ(Number(kStyle), kSingle);
  EXPECT_NE(Number(kSorted), 0);
  EXPECT_EQ(Number(kListCount), 6);

  // Unsorted again: the order stays as the sorted list had it.
  ASSERT_EQ(Set(kSorted, Literal::Number(0)), 0);
  s = Snapshot(Box());
  EXPECT_EQ(s.texts.front(), "apple");
  EXPECT_EQ(s.current, 1);
  EXPECT_EQ(GetWindowLongA(Box(), GWL_STYLE) & LBS_SORT, 0);
  (void)old_window;
}

// ---- Out of memory and out of space
// ------------------------------------------

// The library's link to the host, wrapped so that a test can make a host
// string or the list box's room run out.
struct Faults {
  HostOperations table{};
  const HostOperations* real = nullptr;
  bool fail_strings = false;
  bool no_space = false;
};
Faults g_faults;

// A result of 0 stands for a string that could not be created. Otherwise the call goes on to the
// host's own function.
HostString HOST_API FailingCreateString(uint16_t owner, const char* text) {
  if (g_faults.fail_strings) return 0;
  return reinterpret_cast<HostCreateStringFn>(
      g_faults.real->slot[kSlotCreateString])(owner, text);
}

int32_t HOST_API FailingSendMessage(HostControl c, uint16_t m, HostWParam wp,
                                    HostLParam lp) {
  // Adding and inserting fail while other requests still go through. A control that deleted the
  // old item before putting in its replacement would thus lose it, and the snapshots would show
  // that.
  if (g_faults.no_space && (m == lb::kAddItem || m == lb::kInsertItem))
    return lb::kErrSpace;
  return reinterpret_cast<HostSendMessageFn>(
      g_faults.real->slot[kSlotSendMessage])(c, m, wp, lp);
}

// The fault table linked into the library while it lives.
class LinkedFaults {
 public:
  explicit LinkedFaults(const HostOperations* real) {
    link_ = reinterpret_cast<HostLinkFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("picklist.dll"), kExportHostLink)));
    if (link_ == nullptr) return;
    g_faults.real = real;
    g_faults.table = *real;
    g_faults.table.slot[kSlotCreateString] =
        reinterpret_cast<void*>(FailingCreateString);
    g_faults.table.slot[kSlotSendMessage] =
        reinterpret_cast<void*>(FailingSendMessage);
    link_(&g_faults.table);
  }
  ~LinkedFaults() {
    if (link_ != nullptr) link_(g_faults.real);
  }
  bool linked() const { return link_ != nullptr; }

 private:
  HostLinkFn link_ = nullptr;
};

TEST_F(PickListGui, OutOfMemoryAndOutOfSpaceGiveSevenAndLeaveTheList) {
  Start(kSingle, false);
  Fill();
  ASSERT_EQ(Set(kListIndex, Literal::Number(2)), 0);
  const LinkedFaults faults(host_->operations());
  ASSERT_TRUE(faults.linked());
  const Selection before = Snapshot(Box());

  g_faults.fail_strings = true;
  Literal v;
  EXPECT_EQ(GetAt(kList, 1, &v), kErrOutOfMemory);
  EXPECT_EQ(Get(kText, &v), kErrOutOfMemory);
  g_faults.fail_strings = false;
  EXPECT_EQ(Snapshot(Box()), before);

  g_faults.no_space = true;
  EXPECT_EQ(Add("Grape"), kErrOutOfMemory);
  EXPECT_EQ(AddAt("Grape", 1), kErrOutOfMemory);
  EXPECT_EQ(SetAt(kList, 2, Literal::Text("Grape")), kErrOutOfMemory);
  EXPECT_EQ(Set(kText, Literal::Text("Grape")), kErrOutOfMemory);
  g_faults.no_space = false;
  EXPECT_EQ(Snapshot(Box()), before);
}

// ---- Painting after a refused change ----------------------------------------

// How many pixels of the item's row, right of its text, show the colour.
int RowPixels(const gui_test::Image& img, HWND box, int item, uint32_t colour) {
  RECT r;
  SendMessageA(box, LB_GETITEMRECT, item, reinterpret_cast<LPARAM>(&r));
  int n = 0;
  for (int x = r.right / 2; x < r.right - 2 && x < img.width; ++x) {
    if (img.At(x, (r.top + r.bottom) / 2) == colour) ++n;
  }
  return n;
}

// After each refused change the user clicks an item: the click selects it
// (Click fires, ListIndex follows) and its highlight is painted, as after a
// change that was made.
TEST_F(PickListGui, AfterARefusedChangeTheClickedItemIsHighlighted) {
  Start(kSingle, false);
  Fill();
  gui_test::Pump(300);
  const LinkedFaults faults(host_->operations());
  ASSERT_TRUE(faults.linked());
  struct Case {
    const char* what;
    std::function<int32_t()> call;
    int32_t error;
  };
  const Case cases[] = {
      {"AddItem at ListCount + 1", [&] { return AddAt("Grape", 7); },
       kErrIllegalCall},
      {"List(ListCount) :=",
       [&] { return SetAt(kList, 6, Literal::Text("Grape")); }, kErrBadIndex},
      {"RemoveItem at ListCount", [&] { return Remove(6); }, kErrIllegalCall},
      {"List(1) := out of space",
       [&] {
         g_faults.no_space = true;
         const int32_t err = SetAt(kList, 1, Literal::Text("Grape"));
         g_faults.no_space = false;
         return err;
       },
       kErrOutOfMemory},
      {"AddItem made", [&] { return Add("Grape"); }, 0},
  };
  const COLORREF h = GetSysColor(COLOR_HIGHLIGHT);
  const uint32_t highlight =
      gui_test::Rgb(GetRValue(h), GetGValue(h), GetBValue(h));
  int item = 0;
  int step = 0;
  for (const Case& c : cases) {
    ASSERT_EQ(c.call(), c.error) << c.what;
    item = (item + 2) % 6;
    events_.clear();
    gui_test::Click(ItemPoint(Box(), item));
    ASSERT_TRUE(gui_test::PumpUntil([&] { return !events_.empty(); }))
        << c.what;
    gui_test::Pump(300);
    EXPECT_EQ(Number(kListIndex), item) << c.what;
    const gui_test::Image img = gui_test::ReadWindow(Box());
    gui_test::SavePng(img,
                      gui_test::ArtifactPath("picklist_after_refusal_" +
                                             std::to_string(step++) + ".png"));
    EXPECT_GT(RowPixels(img, Box(), item, highlight), 20) << c.what;
  }
}

}  // namespace
