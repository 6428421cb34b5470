// fake_list_host.h - a host table and a list box in memory, for the tests of
// the PickList control's members without the windowing platform.
//
// The list box answers the requests of list_box_requests.h as the
// platform's does in the cases these tests take: single selection answers
// the selected count with -1 and refuses the selection-state request; a
// sorted list puts an added item before the first greater one (letter case
// ignored); deleting or inserting before the current item moves it. Any
// request can be made to answer "out of space" (space_left).
//
// The host reads Style, Sorted, FindString and FindIndex from the data
// block, sends everything else to the control's members, and answers the
// string operations from a table that can be made to fail (strings_left).
#ifndef CONTROLS_PICKLIST_FAKE_LIST_HOST_H
#define CONTROLS_PICKLIST_FAKE_LIST_HOST_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "controls/interface/host_operations.h"
#include "controls/picklist/picklist_model.h"

namespace picklist::fake {

struct Item {
  std::string text;
  int32_t data = 0;
  bool selected = false;
  bool operator==(const Item&) const = default;
};

struct ListBox {
  std::vector<Item> items;
  int32_t current = -1;  // single selection: the selected item
  int32_t top = 0;
  bool redraw = true;
  int16_t style = kSingle;
  bool sorted = false;
  int32_t space_left = -1;  // adds and inserts that succeed; -1 unlimited

  int32_t Request(uint16_t message, uint16_t first, HostLParam second);
  bool operator==(const ListBox& o) const {
    return items == o.items && current == o.current;
  }
};

struct Host {
  static constexpr HostControl kControl = 0x00070003;
  static constexpr HostWindow kWindow = 0x1234;

  PickListData data{};
  ListBox list;
  HostWindow window = kWindow;
  std::map<HostString, std::string> strings;
  HostString next_string = 100;
  int strings_left = -1;  // creations that succeed; -1 unlimited
  int recreated = 0;
  int invalidated = 0;
  std::vector<uint16_t> events;
  std::map<int32_t, std::string> error_texts;

  Host();   // links the table and the test services
  ~Host();  // destroys nothing the control must free itself

  // As a user's program: HM_GETPROPERTY / HM_SETPROPERTY / HM_METHOD
  // through the host's flags.
  int32_t Get(uint16_t index, int32_t* value);
  int32_t GetAt(uint16_t index, int32_t element, intptr_t* value);
  int32_t Set(uint16_t index, HostLParam value);
  int32_t SetAt(uint16_t index, int32_t element, intptr_t value);
  int32_t Call(uint16_t method, std::vector<int32_t> args);
  std::string Text(HostString s) const;
  HostString MakeString(const std::string& text);
  // Reads a text property (Text, FindString) and frees the string.
  std::string GetText(uint16_t index, int32_t* error);

  static Host* current;
};

}  // namespace picklist::fake

#endif  // CONTROLS_PICKLIST_FAKE_LIST_HOST_H
