// list_contents.cpp - the list box's items, data and selection, read before
// a rebuild and put back after it.
#include "host/list_contents.h"

#include <strings.h>

#include "host/host.h"

namespace host {
namespace {

// The platform list box's requests, 16-bit numbering.
constexpr uint16_t kSetRedraw = 0x000B;
constexpr uint16_t kAddItem = 0x0401;
constexpr uint16_t kSetSelection = 0x0406;
constexpr uint16_t kSetCurrent = 0x0407;
constexpr uint16_t kGetSelection = 0x0408;
constexpr uint16_t kGetCurrent = 0x0409;
constexpr uint16_t kGetText = 0x040A;
constexpr uint16_t kGetTextLength = 0x040B;
constexpr uint16_t kGetCount = 0x040C;
constexpr uint16_t kGetTop = 0x040F;
constexpr uint16_t kGetSelCount = 0x0411;
constexpr uint16_t kSetTop = 0x0418;
constexpr uint16_t kGetItemData = 0x041A;
constexpr uint16_t kSetItemData = 0x041B;

bool BuiltOnListBox(const Control& c) {
  return strcasecmp(c.cls->base_class.c_str(), "ListBox") == 0;
}

HostWParam Position(int32_t i) { return static_cast<HostWParam>(i); }

}  // namespace

ListContents ReadListContents(WindowPort& port, Control& c) {
  ListContents kept;
  if (c.window == 0 || !BuiltOnListBox(c)) return kept;
  kept.kept = true;
  const int32_t count = port.CallClass(c, kGetCount, 0, 0);
  // Single selection answers the selected count with -1 and has its one
  // selected item as the current one; of the others only as many items
  // are asked as are selected.
  const int32_t selected = port.CallClass(c, kGetSelCount, 0, 0);
  const int32_t current =
      selected < 0 ? port.CallClass(c, kGetCurrent, 0, 0) : -1;
  int32_t unfound = selected;
  for (int32_t i = 0; i < count; ++i) {
    ListContents::Item item;
    const int32_t length = port.CallClass(c, kGetTextLength, Position(i), 0);
    if (length > 0) {
      item.text.assign(static_cast<size_t>(length) + 1, '\0');
      port.CallClass(c, kGetText, Position(i),
                     reinterpret_cast<HostLParam>(item.text.data()));
      item.text.resize(static_cast<size_t>(length));
    }
    item.data = port.CallClass(c, kGetItemData, Position(i), 0);
    if (selected < 0) {
      item.selected = i == current;
    } else if (unfound > 0) {
      item.selected = port.CallClass(c, kGetSelection, Position(i), 0) > 0;
      unfound -= item.selected ? 1 : 0;
    }
    kept.items.push_back(std::move(item));
  }
  kept.top = port.CallClass(c, kGetTop, 0, 0);
  return kept;
}

namespace {

// Every item with its data and selection, then the top item; 7 when the
// list box is out of space.
int32_t Refill(WindowPort& port, Control& c, const ListContents& kept) {
  // Single selection answers the selected count with -1.
  const bool single = port.CallClass(c, kGetSelCount, 0, 0) < 0;
  bool current_set = false;
  for (const ListContents::Item& item : kept.items) {
    const int32_t at = port.CallClass(
        c, kAddItem, 0, reinterpret_cast<HostLParam>(item.text.c_str()));
    if (at < 0) return kErrOutOfMemory;
    // A new item's data is 0.
    if (item.data != 0)
      port.CallClass(c, kSetItemData, Position(at), item.data);
    if (!item.selected) continue;
    // The selection state and the current item move with later additions.
    if (!single) {
      port.CallClass(c, kSetSelection, 1, at);
    } else if (!current_set) {
      port.CallClass(c, kSetCurrent, Position(at), 0);
      current_set = true;
    }
  }
  port.CallClass(c, kSetTop, Position(kept.top), 0);
  return 0;
}

}  // namespace

int32_t RestoreListContents(WindowPort& port, Control& c,
                            const ListContents& kept) {
  if (!kept.kept || c.window == 0) return 0;
  // Filled with its redrawing off, and painted once after.
  port.CallClass(c, kSetRedraw, 0, 0);
  const int32_t r = Refill(port, c, kept);
  port.CallClass(c, kSetRedraw, 1, 0);
  port.Invalidate(c.window);
  return r;
}

}  // namespace host
