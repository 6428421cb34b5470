// Tests of the PickList control's properties, methods and notifications
// over an in-memory list box: every row of the property table, each error
// number at its boundary, the list unchanged by every refused call, and the
// out-of-memory and out-of-space paths.
#include "controls/picklist/picklist_members.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "controls/interface/host_messages.h"
#include "controls/picklist/fake_list_host.h"
#include "controls/picklist/list_box_requests.h"
#include "controls/picklist/picklist_model.h"

namespace picklist {
namespace {

using fake::Host;

// Runs the control's property, method and notification code against an in-memory host and list
// box, held in h, and looks at both the error number returned and the list box's state afterwards.
// Most tests fill the list through AddItem, and some then set the selection or the space left
// straight in h.list to reach the state they need. Where a call must be refused, the list is
// copied beforehand and compared afterwards. The services and redraw marks sit at namespace scope
// in picklist_members.cpp, not in the fixture, so a test that counts invalidations first clears
// the marks with WindowRedrawn.
class Members : public ::testing::Test {
 protected:
  // A list of the given style with items "Cherry", "apple", "Banana" (in
  // that order unless sorted), item data 10, 20, 30 by order of adding.
  void Fill(int16_t style, bool sorted = false) {
    // The style goes both into the control's data block, which ReplaceItem reads directly, and
    // into the list box; the two must agree. Writing the fields avoids the Style property, which
    // would ask for the window to be rebuilt.
    h.data.style = style;
    h.data.sorted = sorted;
    h.list.style = style;
    h.list.sorted = sorted;
    int32_t data = 10;
    for (const char* t : {"Cherry", "apple", "Banana"}) {
      ASSERT_EQ(Add(t), 0);
      // AddItem answers 0 and not a position, and a sorted list may put the item anywhere, so the
      // new item is found by its text. Sorted, "apple" is added second, lands at position 0 and
      // gets data 20. Items already in the list stay there: a test that fills twice and counts on
      // positions clears the list first.
      for (size_t i = 0; i < h.list.items.size(); ++i) {
        if (h.list.items[i].text == t) h.list.items[i].data = data;
      }
      data += 10;
    }
  }
  // With one argument AddItem sees a parameter count of 2 and sends the add request; a position
  // makes the count 3 and selects the insert request.
  int32_t Add(const char* text) {
    return h.Call(kAddItem, {static_cast<int32_t>(h.MakeString(text))});
  }
  int32_t AddAt(const char* text, int32_t at) {
    return h.Call(kAddItem, {static_cast<int32_t>(h.MakeString(text)), at});
  }
  std::string ItemText(int32_t i, int32_t* error) {
    intptr_t s = 0;
    *error = h.GetAt(kList, i, &s);
    const std::string t = h.Text(static_cast<HostString>(s));
    // Reading List(i) makes a new host string that belongs to the reader, so it is dropped once
    // its text is copied.
    h.strings.erase(static_cast<HostString>(s));
    return t;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& i : h.list.items) out.push_back(i.text);
    return out;
  }

  Host h;
};

TEST_F(Members, EveryReadOfThePropertyTable) {
  Fill(kMultiple);
  h.list.items[0].selected = true;
  h.list.items[2].selected = true;
  h.list.top = 1;
  struct Case {
    uint16_t index;
    int32_t expected;
  };
  const Case cases[] = {
      {kListCount, 3}, {kSelCount, 2}, {kListIndex, -1},
      {kTopIndex, 1},  {kEmpty, 0},    {kHwnd, Host::kWindow},
  };
  for (const Case& c : cases) {
    // Starts at 99 so that a read which answers 0 without storing anything shows up.
    int32_t v = 99;
    EXPECT_EQ(h.Get(c.index, &v), 0) << c.index;
    EXPECT_EQ(v, c.expected) << c.index;
  }
  int32_t err = 0;
  EXPECT_EQ(ItemText(1, &err), "apple");
  EXPECT_EQ(err, 0);
  intptr_t v = 0;
  // SelList counts selected items, not list positions: items 0 and 2 are selected, the list box
  // fills the buffer with {0, 2}, and entry 1 is 2.
  EXPECT_EQ(h.GetAt(kSelList, 1, &v), 0);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(h.GetAt(kSelected, 2, &v), 0);
  // The list box promises only a nonzero answer for a selected item, so no particular value is
  // expected.
  EXPECT_NE(v, 0);
  EXPECT_EQ(h.GetAt(kSelected, 1, &v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(h.GetAt(kItemData, 2, &v), 0);
  EXPECT_EQ(v, 30);
  // Style, Sorted, FindString and FindIndex are the host's to read.
  for (uint16_t i : {kStyle, kSorted, kFindString, kFindIndex, kName}) {
    int32_t out = 0;
    // GetProperty is asked directly, because through the host such reads succeed; kNotHandled is
    // what passes them on.
    EXPECT_EQ(GetProperty(Host::kControl, Host::kWindow, i, &out), kNotHandled);
  }
  // Emptied without telling the control: Empty must follow, since it asks for ListCount at every
  // read.
  h.list.items.clear();
  int32_t empty = 0;
  EXPECT_EQ(h.Get(kEmpty, &empty), 0);
  EXPECT_EQ(empty, 1);
}

TEST_F(Members, EveryWriteOfThePropertyTable) {
  Fill(kSingle);
  EXPECT_EQ(h.Set(kListIndex, 2), 0);
  EXPECT_EQ(h.list.current, 2);
  EXPECT_EQ(h.Set(kTopIndex, 1), 0);
  EXPECT_EQ(h.list.top, 1);
  EXPECT_EQ(h.SetAt(kItemData, 1, -7), 0);
  EXPECT_EQ(h.list.items[1].data, -7);
  // In a single-selection list a true Selected(0) is passed on as ListIndex := 0 through the host,
  // which ends in the set-current request.
  EXPECT_EQ(h.SetAt(kSelected, 0, -1), 0);  // single: i becomes current
  EXPECT_EQ(h.list.current, 0);
  EXPECT_EQ(h.SetAt(kSelected, 1, 0), 0);  // false elsewhere: no change
  EXPECT_EQ(h.list.current, 0);
  EXPECT_EQ(h.SetAt(kSelected, 0, 0), 0);  // false on the current one
  EXPECT_EQ(h.list.current, -1);
  std::string text = "Date";
  // Text can be written only while there is a current item, so ListIndex is set first. The write
  // then becomes List(1) := "Date": insert at 1, delete the old item now at 2, make 1 current
  // again.
  EXPECT_EQ(h.Set(kListIndex, 1), 0);
  EXPECT_EQ(h.Set(kText, reinterpret_cast<HostLParam>(text.c_str())), 0);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Cherry", "Date", "Banana"}));
  EXPECT_EQ(h.list.current, 1);  // the replaced item stays current
  int32_t err = 0;
  EXPECT_EQ(h.GetText(kText, &err), "Date");
  EXPECT_EQ(err, 0);
  // Any value written to Empty clears the list, 0 as well as -1.
  for (HostLParam value : {HostLParam{0}, HostLParam{-1}}) {  // Empty
    Fill(kSingle);
    EXPECT_EQ(h.Set(kEmpty, value), 0);
    EXPECT_TRUE(h.list.items.empty());
  }
}

TEST_F(Members, SelectedHonoursTheValueInMultipleSelection) {
  for (int16_t style : {kExtended, kMultiple}) {
    h.list.items.clear();
    Fill(style);
    // With multiple selection the low 16 bits of the value go to the list box as the state, so -1
    // selects and 0 deselects.
    EXPECT_EQ(h.SetAt(kSelected, 1, -1), 0);
    EXPECT_TRUE(h.list.items[1].selected);
    EXPECT_EQ(h.SetAt(kSelected, 1, 0), 0);
    EXPECT_FALSE(h.list.items[1].selected);
  }
}

TEST_F(Members, AddingAtListCountAppendsAndOnePastGivesFive) {
  Fill(kSingle);
  EXPECT_EQ(AddAt("Fig", 3), 0);
  EXPECT_EQ(h.list.items.back().text, "Fig");
  EXPECT_EQ(AddAt("Kiwi", 0), 0);
  EXPECT_EQ(h.list.items.front().text, "Kiwi");
  const fake::ListBox before = h.list;
  // The list now has 5 items, so 5 would still append and 6 is the first position refused.
  EXPECT_EQ(AddAt("Lime", 6), kErrIllegalCall);
  EXPECT_EQ(AddAt("Lime", -1), kErrIllegalCall);
  EXPECT_EQ(h.list, before);
}

TEST_F(Members, RemovingOutsideTheListGivesFiveAndChangesNothing) {
  Fill(kSingle);
  h.list.current = 1;
  const fake::ListBox before = h.list;
  // 40000 does not fit a signed 16-bit position and would travel as -25536; the argument is
  // compared in 32 bits before anything is sent.
  for (int32_t at : {3, -1, 40000}) {
    EXPECT_EQ(h.Call(kRemoveItem, {at}), kErrIllegalCall) << at;
    EXPECT_EQ(h.list, before);
  }
  EXPECT_EQ(h.Call(kRemoveItem, {2}), 0);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Cherry", "apple"}));
}

TEST_F(Members, IndexChecksGive381AtBothEndsAndChangeNothing) {
  Fill(kMultiple);
  h.list.items[1].selected = true;
  const fake::ListBox before = h.list;
  const std::string text = "X";
  // The low 16 bits of 0x10000 are 0, so a check made after narrowing would take it for item 0.
  // CheckIndex compares all 32 bits.
  for (int32_t i : {-1, 3, static_cast<int32_t>(0x80000000), 0x10000}) {
    intptr_t v = 0;
    for (uint16_t p : {kList, kSelected, kItemData}) {
      EXPECT_EQ(h.GetAt(p, i, &v), kErrBadIndex) << p << " " << i;
    }
    EXPECT_EQ(h.SetAt(kList, i, reinterpret_cast<intptr_t>(text.c_str())),
              kErrBadIndex);
    EXPECT_EQ(h.SetAt(kSelected, i, -1), kErrBadIndex);
    EXPECT_EQ(h.SetAt(kItemData, i, 5), kErrBadIndex);
    EXPECT_EQ(h.list, before) << i;
  }
  intptr_t v = 0;
  // The bound is SelCount, here 1, although the list has 3 items.
  EXPECT_EQ(h.GetAt(kSelList, 1, &v), kErrBadIndex);  // one selected
  EXPECT_EQ(h.GetAt(kSelList, 0, &v), 0);
  EXPECT_EQ(v, 1);
}

TEST_F(Members, SingleSelectionHasNoSelectedCountNorSelList) {
  Fill(kSingle);
  h.list.current = 0;
  int32_t n = 0;
  EXPECT_EQ(h.Get(kSelCount, &n), 0);
  // The list box answers -1 for a single-selection list. CheckIndex then compares with -2, so 0
  // and 1 are refused as too large and -1 as negative, before any buffer is sized from the count.
  EXPECT_EQ(n, -1);
  for (int32_t i : {-1, 0, 1}) {
    intptr_t v = 0;
    EXPECT_EQ(h.GetAt(kSelList, i, &v), kErrBadIndex) << i;
  }
}

TEST_F(Members, ListIndexGives381BeforeTheSingleSelectionError) {
  Fill(kExtended);
  const fake::ListBox before = h.list;
  // The range is checked before the style, so these give 381 even in a list where ListIndex cannot
  // be set, and no error text is stored.
  for (int32_t v : {3, -2, 0x7FFF}) {
    EXPECT_EQ(h.Set(kListIndex, v), kErrBadIndex) << v;
  }
  EXPECT_TRUE(h.error_texts.empty());
  EXPECT_EQ(h.Set(kListIndex, 1), kErrSingleOnly);
  EXPECT_EQ(h.error_texts[kErrSingleOnly], kSingleOnlyText);
  EXPECT_EQ(h.list, before);
  // Only the low 16 bits count: 0x10001 is 1.
  Fill(kSingle);
  EXPECT_EQ(h.Set(kListIndex, 0x10001), 0);
  EXPECT_EQ(h.list.current, 1);
  EXPECT_EQ(h.Set(kListIndex, -1), 0);
  EXPECT_EQ(h.list.current, -1);
}

TEST_F(Members, NoCurrentItemReadsAsEmptyTextAndCannotBeWritten) {
  Fill(kSingle);
  int32_t err = 1;
  // GetText makes an empty string itself when ListIndex is -1; reading List(-1) would give 381
  // instead.
  EXPECT_EQ(h.GetText(kText, &err), "");
  EXPECT_EQ(err, 0);
  const fake::ListBox before = h.list;
  const std::string text = "Z";
  EXPECT_EQ(h.Set(kText, reinterpret_cast<HostLParam>(text.c_str())),
            kErrIllegalCall);
  EXPECT_EQ(h.list, before);
}

TEST_F(Members, StyleOutsideItsValuesGives380AndKeepsTheOldStyle) {
  Fill(kExtended);
  // The value is checked before the data block is stored, so a refused style neither changes the
  // block nor rebuilds the window.
  for (HostLParam v : {HostLParam{3}, HostLParam{-1}, HostLParam{0x7FFF}}) {
    EXPECT_EQ(h.Set(kStyle, v), kErrBadValue);
  }
  EXPECT_EQ(h.data.style, kExtended);
  EXPECT_EQ(h.recreated, 0);
  EXPECT_EQ(h.Set(kStyle, 2), 0);
  EXPECT_EQ(h.data.style, kMultiple);
  EXPECT_EQ(h.Set(kSorted, -1), 0);
  EXPECT_NE(h.data.sorted, 0);
  // One rebuild for Style and one for Sorted.
  EXPECT_EQ(h.recreated, 2);
  h.window = 0;  // before the window exists: stored only
  EXPECT_EQ(h.Set(kStyle, 0), 0);
  EXPECT_EQ(h.recreated, 2);
}

TEST_F(Members, ReplacingAnItemKeepsItsDataPositionAndSelection) {
  for (int16_t style : {kSingle, kMultiple}) {
    h.list.items.clear();
    Fill(style, /*sorted=*/true);
    ASSERT_EQ(Texts(), (std::vector<std::string>{"apple", "Banana", "Cherry"}));
    if (style == kSingle) {
      h.list.current = 0;
    } else {
      h.list.items[0].selected = true;
    }
    const std::string text = "Zucchini";
    // The insert request ignores sorting, which is why "Zucchini" can stay at 0. The list passes
    // through Zucchini, apple, Banana, Cherry; data 20 is copied to item 0, item 1 is deleted, and
    // the selection is set again on 0.
    EXPECT_EQ(h.SetAt(kList, 0, reinterpret_cast<intptr_t>(text.c_str())), 0);
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{"Zucchini", "Banana", "Cherry"}));
    EXPECT_EQ(h.list.items[0].data, 20);
    if (style == kSingle) {
      EXPECT_EQ(h.list.current, 0);
    } else {
      EXPECT_TRUE(h.list.items[0].selected);
    }
    // Redrawing stays off after the call, until the window next paints.
    EXPECT_FALSE(h.list.redraw);
  }
}

TEST_F(Members, FindStringReadsBackTheWholeItemOrAnEmptyText) {
  Fill(kSingle);
  const std::string prefix = "BAN";
  EXPECT_EQ(h.Set(kFindString, reinterpret_cast<HostLParam>(prefix.c_str())),
            0);
  int32_t err = 1;
  EXPECT_EQ(h.GetText(kFindString, &err), "Banana");
  int32_t at = 0;
  EXPECT_EQ(h.Get(kFindIndex, &at), 0);
  EXPECT_EQ(at, 2);
  // The miss destroys the "Banana" string and makes a new one for the empty text, so the number of
  // host strings must come out the same.
  const size_t strings = h.strings.size();
  const std::string miss = "grape";
  EXPECT_EQ(h.Set(kFindString, reinterpret_cast<HostLParam>(miss.c_str())), 0);
  EXPECT_EQ(h.GetText(kFindString, &err), "");
  EXPECT_EQ(h.Get(kFindIndex, &at), 0);
  EXPECT_EQ(at, -1);
  EXPECT_EQ(h.strings.size(), strings);  // the former result was freed
}

TEST_F(Members, AddingAndReplacingAreRedrawnOnce) {
  Fill(kSingle);
  h.invalidated = 0;
  h.list.redraw = true;
  // Takes off the marks Fill left. With them still set, RedrawOff and Invalidate would return
  // early and the count below would stay 0.
  WindowRedrawn(Host::kWindow);  // it painted
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Add("x"), 0);
  EXPECT_FALSE(h.list.redraw);
  // Only the first of the 20 adds finds the marks off; the other 19 see them set and ask for
  // nothing.
  EXPECT_EQ(h.invalidated, 1);
  // After the next paint a change invalidates again.
  h.list.redraw = true;
  WindowRedrawn(Host::kWindow);
  ASSERT_EQ(h.Call(kRemoveItem, {0}), 0);
  EXPECT_FALSE(h.list.redraw);
  EXPECT_EQ(h.invalidated, 2);
}

// A refused change leaves the list box painting: its redrawing stays on, or
// the window is invalidated, so that the next paint turns it on again and
// the user's next click shows.
TEST_F(Members, ARefusedChangeLeavesTheListPainting) {
  Fill(kSingle);
  const std::string text = "Fig";
  // List takes a plain character pointer in the record's value, whereas AddItem takes a host
  // string, so text must outlive the calls below.
  const auto chars = reinterpret_cast<intptr_t>(text.c_str());
  struct Case {
    const char* what;
    int32_t space_left;  // of the list box, -1 unlimited
    std::function<int32_t()> call;
    int32_t error;
  };
  // All the calls are refused, so ListCount stays 3 from row to row and the positions keep their
  // meaning.
  const Case cases[] = {
      {"AddItem at ListCount + 1", -1, [&] { return AddAt("Fig", 4); },
       kErrIllegalCall},
      {"AddItem at -1", -1, [&] { return AddAt("Fig", -1); }, kErrIllegalCall},
      {"List(ListCount) :=", -1, [&] { return h.SetAt(kList, 3, chars); },
       kErrBadIndex},
      {"List(-1) :=", -1, [&] { return h.SetAt(kList, -1, chars); },
       kErrBadIndex},
      {"RemoveItem at ListCount", -1, [&] { return h.Call(kRemoveItem, {3}); },
       kErrIllegalCall},
      {"AddItem out of space", 0, [&] { return Add("Fig"); }, kErrOutOfMemory},
      {"AddItem at 1 out of space", 0, [&] { return AddAt("Fig", 1); },
       kErrOutOfMemory},
      {"List(1) := out of space", 0, [&] { return h.SetAt(kList, 1, chars); },
       kErrOutOfMemory},
  };
  for (const Case& c : cases) {
    h.list.redraw = true;  // it painted
    WindowRedrawn(Host::kWindow);
    h.invalidated = 0;
    h.list.space_left = c.space_left;
    EXPECT_EQ(c.call(), c.error) << c.what;
    // Calls refused by an index or position check return before RedrawOff, so redrawing is still
    // on. The out-of-space calls have already turned it off and must have invalidated the window
    // once.
    EXPECT_TRUE(h.list.redraw || h.invalidated == 1) << c.what;
  }
}

TEST_F(Members, NotificationsBecomeClickAndDblClick) {
  EXPECT_EQ(Notify(Host::kControl, 1 << 16 | Host::kWindow), 0);
  EXPECT_EQ(Notify(Host::kControl, 2 << 16 | Host::kWindow), 0);
  // The code is the high 16 bits; 4 is neither click nor double click, so it is passed on and
  // fires no event.
  EXPECT_EQ(Notify(Host::kControl, 4 << 16 | Host::kWindow), kNotHandled);
  EXPECT_EQ(h.events, (std::vector<uint16_t>{kClick, kDblClick}));
}

// ---- Out of memory and out of space ----------------------------------------

bool g_fail_allocation = false;
// The services are plain function pointers and carry no state, so the switch for failing is a
// variable outside the fixture.
void* MaybeAllocate(uint32_t n) {
  return g_fail_allocation ? nullptr : std::malloc(n);
}

TEST_F(Members, OutOfMemoryGivesSevenAndChangesNothing) {
  Fill(kMultiple);
  h.list.items[1].selected = true;
  SetServices(
      {[](HostWindow) {}, MaybeAllocate, [](void* p) { std::free(p); }});
  const fake::ListBox before = h.list;
  g_fail_allocation = true;
  intptr_t v = 0;
  EXPECT_EQ(h.GetAt(kList, 0, &v), 0);  // a short text needs no block
  h.strings.erase(static_cast<HostString>(v));
  // 300 characters do not fit the 256-byte stack buffer, so the read needs a block of 301 bytes.
  h.list.items[0].text.assign(300, 'w');
  EXPECT_EQ(h.GetAt(kList, 0, &v), kErrOutOfMemory);
  // SelList takes a block whatever the count, here 2 bytes for one selected item.
  EXPECT_EQ(h.GetAt(kSelList, 0, &v), kErrOutOfMemory);
  g_fail_allocation = false;
  EXPECT_EQ(h.GetAt(kList, 0, &v), 0);
  EXPECT_EQ(h.Text(static_cast<HostString>(v)), std::string(300, 'w'));
  h.list.items[0].text = before.items[0].text;
  // The text now fits the stack again, so the error comes from making the host string.
  h.strings_left = 0;
  EXPECT_EQ(h.GetAt(kList, 0, &v), kErrOutOfMemory);
  h.strings_left = -1;
  EXPECT_EQ(h.list, before);
  h.list.space_left = 0;
  EXPECT_EQ(Add("Fig"), kErrOutOfMemory);
  EXPECT_EQ(AddAt("Fig", 1), kErrOutOfMemory);
  const std::string text = "Fig";
  // ReplaceItem inserts the new text before deleting the old item, so a refused insert leaves item
  // 1 in place.
  EXPECT_EQ(h.SetAt(kList, 1, reinterpret_cast<intptr_t>(text.c_str())),
            kErrOutOfMemory);
  EXPECT_EQ(h.list, before);
}

TEST_F(Members, AListHoldsAtMostTheItemsA16BitPositionReaches) {
  // Items are put straight into the list box, up to the limit of 32767.
  for (int32_t i = 0; i < lb::kMaxItems; ++i) {
    h.list.items.push_back({"i", 0, false});
  }
  const fake::ListBox before = h.list;
  for (bool sorted : {false, true}) {
    h.data.sorted = sorted;
    h.list.sorted = sorted;
    // Unsorted, the item goes in at position 32767, which gives away that the list was full, and
    // AddItem deletes it again. Sorted, the count is asked first and nothing is added.
    EXPECT_EQ(Add("one more"), kErrOutOfMemory) << sorted;
    // In the sorted list "a" would land at 0, a position that says nothing about the count; this
    // is why sorted adds ask beforehand.
    EXPECT_EQ(Add("a"), kErrOutOfMemory) << sorted;
    EXPECT_EQ(AddAt("one more", 0), kErrOutOfMemory) << sorted;
    EXPECT_EQ(h.list, before) << sorted;
  }
  h.data.sorted = 0;
  h.list.sorted = false;
  int32_t n = 0;
  EXPECT_EQ(h.Get(kListCount, &n), 0);
  // 32767 is the largest count that survives ReadOwn's narrowing to signed 16 bits; 32768 would
  // read as -32768.
  EXPECT_EQ(n, lb::kMaxItems);
  int32_t err = 1;
  EXPECT_EQ(ItemText(lb::kMaxItems - 1, &err), "i");
  EXPECT_EQ(err, 0);
}

}  // namespace
}  // namespace picklist
