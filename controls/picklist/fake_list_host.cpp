// fake_list_host.cpp - the in-memory host and list box of the members'
// tests.
#include "controls/picklist/fake_list_host.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "controls/interface/control_library.h"
#include "controls/interface/host_messages.h"
#include "controls/picklist/list_box_requests.h"
#include "controls/picklist/picklist_members.h"

namespace picklist::fake {

// Simulates a control host and its list box in memory, so the control's member code can run with
// no real window. Constructing a Host makes it current and links a table of callbacks; each
// callback that needs state reaches it through that one pointer, so a Host must be alive while
// they run. Get, Set and Call enter the control's members as a program would, and the members'
// list requests come back through SendMessageOp to ListBox::Request. Events, error texts, repaints
// and window recreations are recorded in the Host for a test to inspect.
Host* Host::current = nullptr;

namespace {

bool Multi(const ListBox& b) { return b.style != kSingle; }

// Sign-extends the 16-bit parameter, so 0xFFFF becomes -1, the value some requests treat as "no
// position" or "at the end".
int32_t Position(uint16_t first) { return static_cast<int16_t>(first); }

bool Valid(const ListBox& b, int32_t at) {
  return at >= 0 && at < static_cast<int32_t>(b.items.size());
}

// Common end of add and insert; at must lie between 0 and the item count. A positive space_left
// counts down to 0, after which each call answers kErrSpace and changes nothing; deletions do not
// give space back. In single selection the current item keeps its identity: with current 2, an
// insert at 2 makes it 3, while -1 stays -1.
int32_t Place(ListBox& b, int32_t at, const char* text) {
  if (b.space_left == 0) return lb::kErrSpace;
  if (b.space_left > 0) --b.space_left;
  b.items.insert(b.items.begin() + at, Item{text, 0, false});
  if (!Multi(b) && b.current >= at) ++b.current;
  return at;
}

}  // namespace

// Here at is the signed first parameter, which most requests use as an item index, and second is
// either a number or an address, depending on the message. An index out of range answers -1 in the
// requests that check it.
int32_t ListBox::Request(uint16_t message, uint16_t first, HostLParam second) {
  const int32_t at = Position(first);
  const auto count = static_cast<int32_t>(items.size());
  const char* text = reinterpret_cast<const char*>(second);
  switch (message) {
    case lb::kRedraw:
      redraw = first != 0;
      return 0;
    case lb::kAddItem: {
      int32_t place = count;
      if (sorted) {
        place = 0;
        // Passing over equal texts puts a new duplicate after the existing ones: adding "b" to
        // "A", "B", "c" gives place 2.
        while (place < count &&
               strcasecmp(items[place].text.c_str(), text) <= 0) {
          ++place;
        }
      }
      return Place(*this, place, text);
    }
    case lb::kInsertItem:
      // Position -1 appends. The sorted flag is not consulted here, so an insert can break the
      // order that adds rely on.
      if (at == -1) return Place(*this, count, text);
      if (at < 0 || at > count) return -1;
      return Place(*this, at, text);
    case lb::kDeleteItem:
      if (!Valid(*this, at)) return -1;
      items.erase(items.begin() + at);
      if (!Multi(*this)) {
        // Deleting the current item leaves no selection; deleting an earlier one shifts it down,
        // so current 3 becomes 2 after item 1 goes. The answer is the number of items left.
        if (current == at) {
          current = -1;
        } else if (current > at) {
          --current;
        }
      }
      return count - 1;
    case lb::kRemoveAll:
      items.clear();
      current = -1;
      top = 0;
      return 0;
    case lb::kSetSelection: {
      // The parameters swap their usual roles: second holds the index and first the new state.
      // Index -1 applies the state to all the items.
      const auto p = static_cast<int32_t>(second);
      if (!Multi(*this)) return -1;
      if (p == -1) {
        for (Item& i : items) i.selected = first != 0;
        return 0;
      }
      if (!Valid(*this, p)) return -1;
      items[p].selected = first != 0;
      return 0;
    }
    case lb::kSetCurrent:
      if (Multi(*this)) return -1;
      // An index out of range, -1 included, clears the selection and answers -1.
      current = Valid(*this, at) ? at : -1;
      return current;
    case lb::kGetSelection:
      if (!Valid(*this, at)) return -1;
      return Multi(*this) ? items[at].selected : current == at;
    case lb::kGetCurrent:
      return Multi(*this) ? -1 : current;
    case lb::kGetText:
      if (!Valid(*this, at)) return -1;
      // The terminating zero is copied but not counted in the answer, so the caller's buffer needs
      // one byte more than kGetTextLength reports.
      std::memcpy(reinterpret_cast<char*>(second), items[at].text.c_str(),
                  items[at].text.size() + 1);
      return static_cast<int32_t>(items[at].text.size());
    case lb::kGetTextLength:
      return Valid(*this, at) ? static_cast<int32_t>(items[at].text.size())
                              : -1;
    case lb::kGetCount:
      return count;
    case lb::kGetTop:
      return top;
    case lb::kFind:
      for (int32_t i = 0; i < count; ++i) {
        // Matches a prefix without regard to case, searching from item 0 whatever first holds; an
        // empty text matches the first item.
        if (strncasecmp(items[i].text.c_str(), text, std::strlen(text)) == 0) {
          return i;
        }
      }
      return -1;
    case lb::kGetSelCount:
      if (!Multi(*this)) return -1;
      return static_cast<int32_t>(
          std::count_if(items.begin(), items.end(),
                        [](const Item& i) { return i.selected; }));
    case lb::kGetSelItems: {
      auto* out = reinterpret_cast<int16_t*>(second);
      int32_t n = 0;
      // For this request at is the capacity of the output array, not an index. Filling stops
      // there: with three items selected and at 2, two indices are written and 2 is returned.
      for (int32_t i = 0; i < count && n < at; ++i) {
        if (items[i].selected) out[n++] = static_cast<int16_t>(i);
      }
      return n;
    }
    case lb::kSetTop:
      top = at;
      return 0;
    case lb::kGetItemData:
      return Valid(*this, at) ? items[at].data : -1;
    case lb::kSetItemData:
      if (!Valid(*this, at)) return -1;
      items[at].data = static_cast<int32_t>(second);
      return 0;
    default:
      return 0;
  }
}

namespace {

Host& H() { return *Host::current; }

void* HOST_API DerefControl(HostControl) { return &H().data; }

int32_t HOST_API DefaultProc(HostControl, HostWindow, uint16_t, HostWParam,
                             HostLParam) {
  return 0;
}

int32_t HOST_API FireEvent(HostControl, uint16_t event, void*) {
  H().events.push_back(event);
  return 0;
}

HostString HOST_API CreateString(uint16_t, const char* text) {
  return H().MakeString(text == nullptr ? "" : text);
}

void HOST_API DestroyString(HostString s) { H().strings.erase(s); }

// An unknown handle yields an empty text instead of null. A known one yields the map's own buffer,
// which lasts until the string is changed or destroyed.
char* HOST_API DerefString(HostString s) {
  static char empty[1] = {0};
  auto it = H().strings.find(s);
  return it == H().strings.end() ? empty : it->second.data();
}

void HOST_API UnlockString(HostString) {}

int32_t HOST_API GetPropertyOp(HostControl c, uint16_t index, void* dest) {
  Host& h = H();
  auto* out = static_cast<int32_t*>(dest);
  switch (index) {
    case kStyle:
      *out = h.data.style;
      return 0;
    case kSorted:
      *out = h.data.sorted;
      return 0;
    case kFindIndex:
      *out = h.data.find_index;
      return 0;
    case kFindString: {
      // The caller receives a fresh copy and must destroy it; the data block keeps its own handle.
      // A failed creation leaves the destination unwritten.
      const HostString s = h.MakeString(h.Text(h.data.find_string));
      if (s == 0) return kErrOutOfMemory;
      *out = static_cast<int32_t>(s);
      return 0;
    }
    default: {
      const int32_t r = GetProperty(c, h.window, index, dest);
      // A read the members do not handle becomes an error, whereas SetPropertyOp turns an
      // unhandled write into success.
      return r == kNotHandled ? kErrWriteOnly : r;
    }
  }
}

int32_t HOST_API SetPropertyOp(HostControl c, uint16_t index,
                               HostLParam value) {
  const int32_t r = SetProperty(c, H().window, index, value);
  return r == kNotHandled ? 0 : r;
}

// Style and Sorted reach the list box only here, so a changed data block has no effect on it until
// the window is recreated. Existing items stay, in their present order.
int32_t HOST_API RecreateWindow(HostControl) {
  Host& h = H();
  ++h.recreated;
  h.list.style = h.data.style;
  h.list.sorted = h.data.sorted != 0;
  return 0;
}

int32_t HOST_API SendMessageOp(HostControl, uint16_t message, HostWParam first,
                               HostLParam second) {
  return H().list.Request(message, first, second);
}

int16_t HOST_API GetMode() { return kModeRun; }

void HOST_API SetErrorText(int32_t error, const char* text) {
  H().error_texts[error] = text;
}

void Invalidate(HostWindow) { ++H().invalidated; }

HostOperations MakeTable() {
  // Value initialisation leaves every slot not assigned below null.
  HostOperations t{};
  t.slot[kSlotDerefControl] = reinterpret_cast<void*>(DerefControl);
  t.slot[kSlotDefaultProc] = reinterpret_cast<void*>(DefaultProc);
  t.slot[kSlotFireEvent] = reinterpret_cast<void*>(FireEvent);
  t.slot[kSlotSetProperty] = reinterpret_cast<void*>(SetPropertyOp);
  t.slot[kSlotGetProperty] = reinterpret_cast<void*>(GetPropertyOp);
  t.slot[kSlotCreateString] = reinterpret_cast<void*>(CreateString);
  t.slot[kSlotDestroyString] = reinterpret_cast<void*>(DestroyString);
  t.slot[kSlotDerefString] = reinterpret_cast<void*>(DerefString);
  // Locking needs no work of its own, because map entries do not move when others are added or
  // erased.
  t.slot[kSlotLockString] = reinterpret_cast<void*>(DerefString);
  t.slot[kSlotUnlockString] = reinterpret_cast<void*>(UnlockString);
  t.slot[kSlotRecreateWindow] = reinterpret_cast<void*>(RecreateWindow);
  t.slot[kSlotSendMessage] = reinterpret_cast<void*>(SendMessageOp);
  t.slot[kSlotGetMode] = reinterpret_cast<void*>(GetMode);
  t.slot[kSlotSetErrorText] = reinterpret_cast<void*>(SetErrorText);
  return t;
}

const HostOperations g_table = MakeTable();

}  // namespace

Host::Host() {
  // Set before linking, since the callbacks find their state through this pointer.
  current = this;
  VBHOSTLINK(&g_table);
  WindowRedrawn(kWindow);  // a new window
  SetServices({Invalidate, [](uint32_t n) { return std::malloc(n); },
               [](void* p) { std::free(p); }});
}

Host::~Host() { current = nullptr; }

// Handle 0 means failure. With strings_left at 1, one creation succeeds and the next returns 0.
HostString Host::MakeString(const std::string& text) {
  if (strings_left == 0) return 0;
  if (strings_left > 0) --strings_left;
  strings[next_string] = text;
  return next_string++;
}

std::string Host::Text(HostString s) const {
  auto it = strings.find(s);
  return it == strings.end() ? std::string() : it->second;
}

int32_t Host::Get(uint16_t index, int32_t* value) {
  int32_t v = 0;
  const int32_t r = GetPropertyOp(kControl, index, &v);
  // On an error the caller's value keeps what it held.
  if (r == 0) *value = v;
  return r;
}

// The record carries the element index in and the value out, so index must name an array property;
// a plain one would write its result over the record.
int32_t Host::GetAt(uint16_t index, int32_t element, intptr_t* value) {
  ArrayPropertyRecord rec{};
  rec.index = element;
  const int32_t r = GetPropertyOp(kControl, index, &rec);
  if (r == 0) *value = rec.value;
  return r;
}

int32_t Host::Set(uint16_t index, HostLParam value) {
  return SetPropertyOp(kControl, index, value);
}

int32_t Host::SetAt(uint16_t index, int32_t element, intptr_t value) {
  ArrayPropertyRecord rec{};
  rec.value = value;
  rec.index = element;
  return SetPropertyOp(kControl, index, reinterpret_cast<HostLParam>(&rec));
}

int32_t Host::Call(uint16_t method, std::vector<int32_t> args) {
  MethodParameters p{};
  // The count is one more than the arguments given, so a single argument makes it 2. The arguments
  // must fit in p.args.
  p.count = static_cast<int32_t>(args.size()) + 1;
  std::copy(args.begin(), args.end(), p.args);
  const int32_t r = CallMethod(kControl, window, method, &p);
  return r == kNotHandled ? kErrNoSuchProperty : r;
}

std::string Host::GetText(uint16_t index, int32_t* error) {
  int32_t s = 0;
  *error = Get(index, &s);
  const std::string text = Text(static_cast<HostString>(s));
  // The property read handed over a string of its own, so it is freed here once copied. After a
  // failed read s is still 0, which is no handle in the table, and the result is empty.
  strings.erase(static_cast<HostString>(s));
  return text;
}

}  // namespace picklist::fake
