// List box requests 0x0401 to 0x041B sent through the layer and answered by
// the platform's real list box: 16-bit positions (0xFFFF is -1), 32-bit item
// data, 16-bit positions in the selected-items buffer.
#include "testing/gui/gtest_winelib.h"

#include <array>
#include <cstring>

#include "testing/gui/demo_fixture.h"

namespace {

using namespace win16;

// Drives real list boxes through SendMessage16 and checks that positions, texts, item data and
// buffers survive the conversion to the platform's form and back. Most tests use the demo's own
// list, whose seven starting items fix the expected numbers; multiple selection needs lists made
// by MakeList. The last two tests address the demo's window instead and read its reports. A
// number's distance from 0x0401 is its distance from LB_ADDSTRING (0x0180): 0x041B is 0x1A further
// on, so it becomes LB_SETITEMDATA, 0x019A.
constexpr std::uint16_t kAdd = 0x0401, kInsert = 0x0402, kDelete = 0x0403,
                        kReset = 0x0405, kSetSel = 0x0406, kSetCurrent = 0x0407,
                        kGetSel = 0x0408, kGetCurrent = 0x0409,
                        kGetText = 0x040A, kGetTextLength = 0x040B,
                        kGetCount = 0x040C, kGetTop = 0x040F, kFind = 0x0410,
                        kGetSelCount = 0x0411, kGetSelItems = 0x0412,
                        kSetTop = 0x0418, kGetData = 0x041A, kSetData = 0x041B;
// The layer sign-extends a 16-bit position, so the platform gets -1 and not 65535.
constexpr WParam16 kMinus1 = 0xFFFF;

LParam16 Text(const char* s) { return reinterpret_cast<LParam16>(s); }

class ListBox : public DemoWindow {
 protected:
  LResult16 Send(Hwnd16 list, std::uint16_t m, WParam16 w = 0, LParam16 l = 0) {
    return SendMessage16(list, m, w, l);
  }
  Hwnd16 List() const { return Window16(demo::kListId); }
  // A list box of the given selection style beside the demo's.
  Hwnd16 MakeList(DWORD style) {
    // The layer converts these requests only for windows of a list box class; as a child of
    // window_, the list also goes away with it.
    HWND w = CreateWindowExA(0, "ListBox", "",
                             WS_CHILD | WS_VISIBLE | WS_BORDER | style, 10, 10,
                             100, 100, window_, nullptr, nullptr, nullptr);
    Hwnd16 list = To16(w);
    for (const char* item : {"a", "b", "c", "d", "e", "f"})
      Send(list, kAdd, 0, Text(item));
    return list;
  }
};

TEST_F(ListBox, ItemsAreAddedInsertedReadAndDeleted) {
  Hwnd16 list = List();
  EXPECT_EQ(Send(list, kGetCount), 7);
  EXPECT_EQ(Send(list, kAdd, 0, Text("Last")), 7);
  EXPECT_EQ(Send(list, kInsert, 0, Text("First")), 0);
  EXPECT_EQ(Send(list, kInsert, kMinus1, Text("End")), 9)
      << "-1 inserts at the end";
  EXPECT_EQ(Send(list, kGetCount), 10);
  char text[32] = {};
  // "First" at position 0 has pushed "Apple" from 0 to 1.
  EXPECT_EQ(Send(list, kGetTextLength, 1), 5);
  EXPECT_EQ(Send(list, kGetText, 1, reinterpret_cast<LParam16>(text)), 5);
  EXPECT_STREQ(text, "Apple");
  EXPECT_EQ(Send(list, kGetTextLength, 20), LB_ERR);
  EXPECT_EQ(Send(list, kDelete, 0), 9) << "answers the count left";
  EXPECT_EQ(Send(list, kDelete, 50), LB_ERR);
  Send(list, kReset);
  EXPECT_EQ(Send(list, kGetCount), 0);
}

TEST_F(ListBox, FindIsACaseBlindPrefixMatchFromTheFirstItem) {
  struct Case {
    const char* text;
    LResult16 found;
  } cases[] = {{"CHE", 2},  {"b", 1},           {"Banana", 1},
               {"DATE", 3}, {"grapefruit", -1}, {"zz", -1}};
  // A search starts after the given position, so -1 begins at item 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Send(List(), kFind, kMinus1, Text(c.text)), c.found);
  }
}

TEST_F(ListBox, CurrentItemAndTopItem) {
  Hwnd16 list = List();
  EXPECT_EQ(Send(list, kGetCurrent), -1);
  Send(list, kSetCurrent, 3);
  EXPECT_EQ(Send(list, kGetCurrent), 3);
  EXPECT_NE(Send(list, kGetSel, 3), 0);
  EXPECT_EQ(Send(list, kGetSel, 2), 0);
  // The platform answers LB_ERR here even on success, so the result is read back instead.
  Send(list, kSetCurrent, kMinus1);
  EXPECT_EQ(Send(list, kGetCurrent), -1) << "-1 leaves no current item";
  // A list box does not scroll past its last full page; eight more items leave enough below item 5
  // for it to be the top.
  for (const char* item : {"h", "i", "j", "k", "l", "m", "n", "o"})
    Send(list, kAdd, 0, Text(item));
  Send(list, kSetTop, 5);
  EXPECT_EQ(Send(list, kGetTop), 5);
}

TEST_F(ListBox, SingleSelectionAnswersTheSelectedCountWithMinus1) {
  Send(List(), kSetCurrent, 1);
  EXPECT_EQ(Send(List(), kGetSelCount), -1);
}

TEST_F(ListBox, ItemDataIs32Bits) {
  // Values from 0x80000000 up become negative on the way, so only the low 32 bits are compared.
  for (std::uint32_t value : {0u, 1u, 0x12345678u, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(value);
    Send(List(), kSetData, 4, static_cast<LParam16>(value));
    EXPECT_EQ(static_cast<std::uint32_t>(Send(List(), kGetData, 4)), value);
  }
}

TEST_F(ListBox, SelectedItemsArrive16BitsAPosition) {
  for (DWORD style : {DWORD{LBS_MULTIPLESEL}, DWORD{LBS_EXTENDEDSEL}}) {
    SCOPED_TRACE(style);
    Hwnd16 list = MakeList(style);
    EXPECT_EQ(Send(list, kGetSelCount), 0);
    // This request carries the flag first and the position second. Item 5 is selected and cleared
    // again, leaving 1 and 4.
    Send(list, kSetSel, TRUE, 1);
    Send(list, kSetSel, TRUE, 4);
    Send(list, kSetSel, TRUE, 5);
    Send(list, kSetSel, FALSE, 5);
    EXPECT_EQ(Send(list, kGetSelCount), 2);
    std::array<std::uint16_t, 4> positions;
    // The marker shows which elements were written: 32-bit positions copied straight in would
    // leave 0 in positions[1].
    positions.fill(0xAAAA);
    EXPECT_EQ(Send(list, kGetSelItems, 4,
                   reinterpret_cast<LParam16>(positions.data())),
              2);
    EXPECT_EQ(positions[0], 1);
    EXPECT_EQ(positions[1], 4);
    EXPECT_EQ(positions[2], 0xAAAA) << "nothing written beyond the answer";
    positions.fill(0xAAAA);
    // Two items are selected but there is room for one, so the room limits the copy.
    EXPECT_EQ(Send(list, kGetSelItems, 1,
                   reinterpret_cast<LParam16>(positions.data())),
              1);
    EXPECT_EQ(positions[0], 1);
    EXPECT_EQ(positions[1], 0xAAAA) << "nothing written beyond the room";
    Send(list, kSetSel, TRUE, kMinus1);
    EXPECT_EQ(Send(list, kGetSelCount), 6) << "position -1 selects every item";
    DestroyWindow(ToNative(list));
  }
}

TEST_F(ListBox, RequestNumbersAreTheProgramsOwnInOtherWindows) {
  // The demo's window is no list box, so 0x0401 stays 1025; converted, it would be LB_ADDSTRING
  // with 7 as a text address.
  EXPECT_EQ(Send(To16(window_), kAdd, 3, 7), 0);
  EXPECT_TRUE(Has("user message=1025 wparam=3 lparam=7")) << All();
}

// The platform's list box requests reach a 16-bit procedure as 16-bit
// requests: the demo's procedure reports them.
TEST_F(ListBox, PlatformRequestsReachA16BitProcedureIn16BitForm) {
  // LB_SETCURSEL is 6 past the first request, giving 0x0407, or 1031; -1 is cut to its low 16
  // bits, 65535.
  SendMessageA(window_, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  EXPECT_TRUE(Has("user message=1031 wparam=65535 lparam=0")) << All();
  // Item data keeps all 32 bits: 305419896 is 0x12345678.
  SendMessageA(window_, LB_SETITEMDATA, 2, 0x12345678);
  EXPECT_TRUE(Has("user message=1051 wparam=2 lparam=305419896")) << All();
}

}  // namespace
