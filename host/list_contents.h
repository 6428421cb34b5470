// list_contents.h - what the host keeps of a control built on the
// platform's list box while it rebuilds the control's window: the items in
// their order, each item's data and selection state, and the top item.
//
// A rebuild (HostRecreateWindow) makes a new list box, empty, whose
// selection and sorting styles may differ from the old one's. The host
// reads the old list box before destroying it and fills the new one
// afterwards, through the platform class itself (WindowPort::CallClass),
// so the control procedure sees none of it:
//  - every item is added again in its old order with the add request, so a
//    sorted list puts it in its place and an unsorted one keeps the order;
//    its data follows it;
//  - a list of extended or multiple selection gets every item that was
//    selected selected again; a list of single selection gets the first of
//    them (the selected item, when the old list was single too) as its
//    current item;
//  - the top item is set again last;
//  - all of it with the list box's redrawing off, which is turned on again
//    after (whatever happened) with one repaint of the whole list.
// Classes built on another platform class keep nothing here.
#ifndef HOST_LIST_CONTENTS_H
#define HOST_LIST_CONTENTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "host/window_port.h"

namespace host {

struct ListContents {
  struct Item {
    std::string text;
    int32_t data = 0;
    bool selected = false;
  };
  bool kept = false;  // the control is built on the list box and had a window
  std::vector<Item> items;
  int32_t top = 0;
};

// Reads the list box under the control's window (nothing when the control
// is not built on "ListBox" or has no window).
ListContents ReadListContents(WindowPort& port, Control& c);
// Fills the control's new, empty list box. 0, or 7 when the list box is out
// of space (the items before stay).
[[nodiscard]] int32_t RestoreListContents(WindowPort& port, Control& c,
                                          const ListContents& kept);

}  // namespace host

#endif  // HOST_LIST_CONTENTS_H
