// Tests of what a rebuild keeps of a list box: items, data and selection
// read from the old list box and put into the new one, with its redrawing
// off while it fills and one repaint after. The list box is a small model
// of the platform's behind the fake port's platform class.
#include "host/list_contents.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/form_model.h"
#include "host/testing/fake_port.h"

namespace host {
namespace {

// The platform list box's requests, 16-bit numbering, as the model knows.
enum : uint16_t {
  kRedraw = 0x000B,
  kAdd = 0x0401,
  kSetSel = 0x0406,
  kSetCur = 0x0407,
  kGetSel = 0x0408,
  kGetCur = 0x0409,
  kGetText = 0x040A,
  kGetTextLen = 0x040B,
  kCount = 0x040C,
  kTop = 0x040F,
  kSelCount = 0x0411,
  kSetTop = 0x0418,
  kGetData = 0x041A,
  kSetData = 0x041B,
};

struct ListBox {
  bool single = false;
  std::vector<std::string> texts;
  std::vector<int32_t> data;
  std::vector<bool> selected;
  int32_t current = -1, top = 0;
  bool redraw = true;
};

class ListPort : public FakePort {
 public:
  int32_t CallClass(Control&, uint16_t m, HostWParam w, HostLParam l) override {
    log.push_back(m);
    ListBox& b = box;
    const auto i = static_cast<size_t>(w);
    switch (m) {
      case kRedraw:
        b.redraw = w != 0;
        return 0;
      case kAdd:
        if (!b.redraw) ++added_quietly;
        b.texts.push_back(reinterpret_cast<const char*>(l));
        b.data.push_back(0);
        b.selected.push_back(false);
        return static_cast<int32_t>(b.texts.size()) - 1;
      case kSetSel:
        b.selected[static_cast<size_t>(l)] = w != 0;
        return 0;
      case kSetCur:
        b.current = static_cast<int32_t>(w);
        return 0;
      case kGetSel:
        return b.single ? static_cast<int32_t>(i) == b.current : b.selected[i];
      case kGetCur:
        return b.current;
      case kGetTextLen:
        return static_cast<int32_t>(b.texts[i].size());
      case kGetText:
        std::memcpy(reinterpret_cast<char*>(l), b.texts[i].c_str(),
                    b.texts[i].size() + 1);
        return static_cast<int32_t>(b.texts[i].size());
      case kCount:
        return static_cast<int32_t>(b.texts.size());
      case kTop:
        return b.top;
      case kSelCount: {
        if (b.single) return -1;
        int32_t n = 0;
        for (bool s : b.selected) n += s;
        return n;
      }
      case kSetTop:
        b.top = static_cast<int32_t>(w);
        return 0;
      case kGetData:
        return b.data[i];
      case kSetData:
        b.data[i] = static_cast<int32_t>(l);
        return 0;
      default:
        return 0;
    }
  }
  void Invalidate(uintptr_t) override { invalidated_at.push_back(log.size()); }

  ListBox box;
  std::vector<uint16_t> log;
  std::vector<size_t> invalidated_at;  // log size at each repaint asked
  int added_quietly = 0;
};

TEST(ListContents, ItemsDataAndSelectionComeBackInOnePaint) {
  ControlClass cls;
  cls.base_class = "ListBox";
  Control c;
  c.cls = &cls;
  c.window = 0x500;
  for (const bool single_before : {false, true}) {
    for (const bool single_after : {false, true}) {
      ListPort port;
      ListBox& b = port.box;
      b.single = single_before;
      b.texts = {"a", "bb", "", "dddd"};
      b.data = {0, 7, -3, 0};
      b.selected = {false, true, false, !single_before};
      b.current = 1;
      b.top = 2;
      const ListContents kept = ReadListContents(port, c);
      ASSERT_TRUE(kept.kept);
      ASSERT_EQ(kept.items.size(), 4u);
      EXPECT_TRUE(kept.items[1].selected);
      EXPECT_EQ(kept.items[3].selected, !single_before);
      EXPECT_FALSE(kept.items[0].selected || kept.items[2].selected);

      port.box = ListBox{};
      port.box.single = single_after;
      port.log.clear();
      ASSERT_EQ(RestoreListContents(port, c, kept), 0);
      EXPECT_EQ(port.box.texts,
                (std::vector<std::string>{"a", "bb", "", "dddd"}));
      EXPECT_EQ(port.box.data, (std::vector<int32_t>{0, 7, -3, 0}));
      if (single_after) {
        EXPECT_EQ(port.box.current, 1);  // the first selected
      } else {
        EXPECT_EQ(port.box.selected,
                  (std::vector<bool>{false, true, false, !single_before}));
      }
      EXPECT_EQ(port.box.top, 2);
      // Every item went in with redrawing off; it is on again, and the
      // list is repainted once, after.
      EXPECT_EQ(port.added_quietly, 4);
      EXPECT_TRUE(port.box.redraw);
      ASSERT_EQ(port.invalidated_at.size(), 1u);
      EXPECT_EQ(port.invalidated_at[0], port.log.size());
    }
  }
}

}  // namespace
}  // namespace host
