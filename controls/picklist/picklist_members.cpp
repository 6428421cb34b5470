// picklist_members.cpp - the PickList control's properties, methods and
// notifications over the underlying list box.
//
// The control keeps nothing of the list itself: items, their data and the
// selection live in the list box, and every read asks it. The control reads
// its own ListCount, SelCount, ListIndex, Style and List through
// HostGetProperty and writes its own ListIndex and List through
// HostSetProperty, so these pass through the host as a user's program's
// reads and writes would.
#include "controls/picklist/picklist_members.h"

#include <bitset>
#include <cstdlib>
#include <cstring>

#include "controls/interface/host_messages.h"
#include "controls/picklist/list_box_requests.h"
#include "controls/picklist/picklist_model.h"

namespace picklist {
namespace {

void NoInvalidate(HostWindow) {}
void* PlainAllocate(uint32_t bytes) { return std::malloc(bytes); }
void PlainRelease(void* block) { std::free(block); }

PickListServices g_services = {NoInvalidate, PlainAllocate, PlainRelease};

// By 16-bit window: redrawing turned off, whole window invalidated, since
// the window last painted or was made.
std::bitset<0x10000> g_redraw_off;
std::bitset<0x10000> g_invalid;

uint16_t Owner(HostControl c) { return static_cast<uint16_t>(c >> 16); }

int32_t Send(HostControl c, uint16_t request, int32_t first = 0,
             HostLParam second = 0) {
  return HostSendMessage(c, request, static_cast<HostWParam>(first), second);
}

PickListData Data(HostControl c) {
  PickListData d;
  std::memcpy(&d, HostDerefControl(c), sizeof d);
  return d;
}

void StoreData(HostControl c, const PickListData& d) {
  std::memcpy(HostDerefControl(c), &d, sizeof d);
}

int16_t Low16(HostLParam value) {
  return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
}

// One of the control's own 16-bit properties, read through the host.
int32_t ReadOwn(HostControl c, uint16_t index, int32_t* out) {
  int32_t v = 0;
  const int32_t err = HostGetProperty(c, index, &v);
  if (err != 0) return err;
  *out = static_cast<int16_t>(v);
  return 0;
}

// 0 when 0 <= i <= count - 1 of the property named (ListCount or SelCount),
// else 381 (or the error of the read).
int32_t CheckIndex(HostControl c, uint16_t count_property, int32_t i,
                   int32_t* count = nullptr) {
  int32_t n = 0;
  const int32_t err = ReadOwn(c, count_property, &n);
  if (err != 0) return err;
  if (count != nullptr) *count = n;
  return (i < 0 || i > n - 1) ? kErrBadIndex : 0;
}

void RedrawOff(HostControl c, HostWindow w) {
  if (w != 0 && g_redraw_off.test(w)) return;
  g_redraw_off.set(w);
  Send(c, lb::kRedraw, 0, 0);
}

void Invalidate(HostWindow w) {
  if (w != 0 && g_invalid.test(w)) return;
  g_invalid.set(w);
  g_services.invalidate(w);
}

// List(i) as a new HostString. A short text is read into the stack; a
// longer one into a block of its length + 1.
int32_t GetItemText(HostControl c, int32_t i, HostString* out) {
  const int32_t length = Send(c, lb::kGetTextLength, i);
  if (length < 0) return kErrBadIndex;
  char small[256];
  char* buffer = small;
  if (length >= static_cast<int32_t>(sizeof small)) {
    buffer = static_cast<char*>(
        g_services.allocate(static_cast<uint32_t>(length) + 1));
    if (buffer == nullptr) return kErrOutOfMemory;
  }
  buffer[0] = '\0';
  Send(c, lb::kGetText, i, reinterpret_cast<HostLParam>(buffer));
  buffer[length] = '\0';
  const HostString s = HostCreateString(Owner(c), buffer);
  if (buffer != small) g_services.release(buffer);
  if (s == 0) return kErrOutOfMemory;
  *out = s;
  return 0;
}

// SelList(i): the position of the i-th selected item.
int32_t GetSelectedPosition(HostControl c, int32_t i, int32_t* out) {
  int32_t selected = 0;
  const int32_t err = CheckIndex(c, kSelCount, i, &selected);
  if (err != 0) return err;
  auto* buffer = static_cast<int16_t*>(
      g_services.allocate(2 * static_cast<uint32_t>(selected)));
  if (buffer == nullptr) return kErrOutOfMemory;
  std::memset(buffer, 0, 2 * static_cast<size_t>(selected));
  Send(c, lb::kGetSelItems, selected, reinterpret_cast<HostLParam>(buffer));
  *out = buffer[i];
  g_services.release(buffer);
  return 0;
}

// Text: the current item's text, an empty text when there is none.
int32_t GetText(HostControl c, int32_t* out) {
  int32_t current = -1;
  const int32_t err = ReadOwn(c, kListIndex, &current);
  if (err != 0) return err;
  HostString s = 0;
  if (current == -1) {
    s = HostCreateString(Owner(c), "");
    if (s == 0) return kErrOutOfMemory;
  } else {
    ArrayPropertyRecord r{};
    r.index = current;
    const int32_t read = HostGetProperty(c, kList, &r);
    if (read != 0) return read;
    s = static_cast<HostString>(r.value);
  }
  *out = static_cast<int32_t>(s);
  return 0;
}

int32_t GetIndexed(HostControl c, uint16_t index, ArrayPropertyRecord* r) {
  if (index == kSelList) {
    int32_t position = 0;
    const int32_t err = GetSelectedPosition(c, r->index, &position);
    if (err == 0) r->value = position;
    return err;
  }
  const int32_t err = CheckIndex(c, kListCount, r->index);
  if (err != 0) return err;
  switch (index) {
    case kList: {
      HostString s = 0;
      const int32_t got = GetItemText(c, r->index, &s);
      if (got == 0) r->value = s;
      return got;
    }
    case kSelected:
      r->value = Send(c, lb::kGetSelection, r->index);
      return 0;
    default:  // kItemData
      r->value = Send(c, lb::kGetItemData, r->index);
      return 0;
  }
}

// List(i) := text, keeping the item's data, position and selection. The new
// text goes in first, so that a list box out of space leaves the old item.
int32_t ReplaceItem(HostControl c, HostWindow w, int32_t i, const char* text) {
  const int32_t err = CheckIndex(c, kListCount, i);
  if (err != 0) return err;
  RedrawOff(c, w);
  const int32_t keep = Send(c, lb::kGetItemData, i);
  const bool selected = Send(c, lb::kGetSelection, i) > 0;
  if (Send(c, lb::kInsertItem, i, reinterpret_cast<HostLParam>(text)) < 0) {
    Invalidate(w);
    return kErrOutOfMemory;
  }
  Send(c, lb::kSetItemData, i, keep);
  Send(c, lb::kDeleteItem, i + 1);
  if (selected) {
    if (Data(c).style == kSingle) {
      Send(c, lb::kSetCurrent, i);
    } else {
      Send(c, lb::kSetSelection, 1, i);
    }
  }
  Invalidate(w);
  return 0;
}

int32_t SetListIndex(HostControl c, HostLParam value) {
  const int32_t v = Low16(value);
  int32_t count = 0;
  int32_t err = ReadOwn(c, kListCount, &count);
  if (err != 0) return err;
  if (v < -1 || v > count - 1) return kErrBadIndex;
  int32_t style = 0;
  err = ReadOwn(c, kStyle, &style);
  if (err != 0) return err;
  if (style != kSingle) {
    HostSetErrorText(kErrSingleOnly, kSingleOnlyText);
    return kErrSingleOnly;
  }
  Send(c, lb::kSetCurrent, v);
  return 0;
}

int32_t SetText(HostControl c, HostLParam value) {
  int32_t current = -1;
  const int32_t err = ReadOwn(c, kListIndex, &current);
  if (err != 0) return err;
  if (current == -1) return kErrIllegalCall;
  ArrayPropertyRecord r{};
  r.value = value;
  r.index = current;
  return HostSetProperty(c, kList, reinterpret_cast<HostLParam>(&r));
}

// Style and Sorted take effect when the window is made: a change while it
// exists rebuilds it.
int32_t SetCreationStyle(HostControl c, HostWindow w, uint16_t index,
                         HostLParam value) {
  const int16_t v = Low16(value);
  PickListData d = Data(c);
  if (index == kStyle) {
    if (v < kSingle || v > kMultiple) return kErrBadValue;
    d.style = v;
  } else {
    d.sorted = v;
  }
  StoreData(c, d);
  return w != 0 ? HostRecreateWindow(c) : 0;
}

int32_t SetSelected(HostControl c, const ArrayPropertyRecord* r) {
  const int32_t err = CheckIndex(c, kListCount, r->index);
  if (err != 0) return err;
  int32_t style = 0;
  const int32_t read = ReadOwn(c, kStyle, &style);
  if (read != 0) return read;
  const int16_t state = Low16(r->value);
  if (style != kSingle) {
    Send(c, lb::kSetSelection, state, r->index);
    return 0;
  }
  // Single selection: true makes item i the current item; false leaves no
  // current item when i is the current one, and changes nothing otherwise.
  if (state != 0) return HostSetProperty(c, kListIndex, r->index);
  if (Send(c, lb::kGetCurrent) != r->index) return 0;
  return HostSetProperty(c, kListIndex, -1);
}

// FindString := text: the first item that begins with it, letter case
// ignored. FindString then reads as that item's whole text and FindIndex as
// its position; after a miss, an empty text and -1.
int32_t SetFindString(HostControl c, const char* text) {
  PickListData d = Data(c);
  if (d.find_string != 0) {
    HostDestroyString(d.find_string);
    d = Data(c);
    d.find_string = 0;
    StoreData(c, d);
  }
  const int32_t r =
      Send(c, lb::kFind, lb::kFromFirst, reinterpret_cast<HostLParam>(text));
  if (r < 0) {
    const HostString empty = HostCreateString(Owner(c), "");
    d = Data(c);
    d.find_string = empty;
    d.find_index = -1;
    StoreData(c, d);
    return empty != 0 ? 0 : kErrOutOfMemory;
  }
  ArrayPropertyRecord item{};
  item.index = r;
  const int32_t err = HostGetProperty(c, kList, &item);
  d = Data(c);
  d.find_index = static_cast<int16_t>(r);
  d.find_string = err == 0 ? static_cast<HostString>(item.value) : 0;
  StoreData(c, d);
  return err;
}

int32_t SetIndexed(HostControl c, HostWindow w, uint16_t index,
                   const ArrayPropertyRecord* r) {
  switch (index) {
    case kList:
      return ReplaceItem(c, w, r->index,
                         reinterpret_cast<const char*>(r->value));
    case kSelected:
      return SetSelected(c, r);
    default: {  // kItemData
      const int32_t err = CheckIndex(c, kListCount, r->index);
      if (err != 0) return err;
      Send(c, lb::kSetItemData, r->index, static_cast<int32_t>(r->value));
      return 0;
    }
  }
}

int32_t AddItem(HostControl c, HostWindow w, const MethodParameters* p) {
  if (p->count < 2) return kErrIllegalCall;
  const auto text = static_cast<HostString>(p->args[0]);
  const char* chars = HostLockString(text);
  // A position is checked against ListCount as the program sees it. A list
  // at its most items has no room: an item added at the end of an unsorted
  // list tells the count by its position, so only the other adds ask first.
  int32_t count = 0;
  int32_t err = 0;
  const bool positioned = p->count >= 3;
  if (positioned) {
    err = ReadOwn(c, kListCount, &count);
    if (err == 0 && (p->args[1] < 0 || p->args[1] > count)) {
      err = kErrIllegalCall;
    }
  } else if (Data(c).sorted != 0) {
    count = Send(c, lb::kGetCount);
  }
  if (err == 0 && count >= lb::kMaxItems) err = kErrOutOfMemory;
  if (err != 0) {
    HostUnlockString(text);
    return err;
  }
  RedrawOff(c, w);
  int32_t answer = positioned ? Send(c, lb::kInsertItem, p->args[1],
                                     reinterpret_cast<HostLParam>(chars))
                              : Send(c, lb::kAddItem, 0,
                                     reinterpret_cast<HostLParam>(chars));
  if (answer >= lb::kMaxItems) {  // one past the most: taken back
    Send(c, lb::kDeleteItem, answer);
    answer = lb::kErrSpace;
  }
  HostUnlockString(text);
  Invalidate(w);
  return answer < 0 ? kErrOutOfMemory : 0;
}

int32_t RemoveItem(HostControl c, HostWindow w, const MethodParameters* p) {
  if (p->count < 2) return kErrIllegalCall;
  int32_t count = 0;
  const int32_t err = ReadOwn(c, kListCount, &count);
  if (err != 0) return err;
  const int32_t at = p->args[0];
  if (at < 0 || at > count - 1) return kErrIllegalCall;
  RedrawOff(c, w);
  Send(c, lb::kDeleteItem, at);
  Invalidate(w);
  return 0;
}

}  // namespace

void SetServices(const PickListServices& services) { g_services = services; }

void WindowRedrawn(HostWindow w) {
  g_redraw_off.reset(w);
  g_invalid.reset(w);
}

int32_t GetProperty(HostControl c, HostWindow w, uint16_t index, void* dest) {
  auto* out = static_cast<int32_t*>(dest);
  switch (index) {
    case kListCount:
      *out = Send(c, lb::kGetCount);
      return 0;
    case kSelCount:
      *out = Send(c, lb::kGetSelCount);
      return 0;
    case kListIndex:
      *out = Send(c, lb::kGetCurrent);
      return 0;
    case kTopIndex:
      *out = Send(c, lb::kGetTop);
      return 0;
    case kEmpty: {
      int32_t count = 0;
      const int32_t err = ReadOwn(c, kListCount, &count);
      if (err == 0) *out = count == 0 ? 1 : 0;
      return err;
    }
    case kText:
      return GetText(c, out);
    case kHwnd:
      *out = w;
      return 0;
    case kList:
    case kSelList:
    case kSelected:
    case kItemData:
      return GetIndexed(c, index, static_cast<ArrayPropertyRecord*>(dest));
    default:
      return kNotHandled;
  }
}

int32_t SetProperty(HostControl c, HostWindow w, uint16_t index,
                    HostLParam value) {
  switch (index) {
    case kListIndex:
      return SetListIndex(c, value);
    case kTopIndex:
      Send(c, lb::kSetTop, Low16(value));
      return 0;
    case kEmpty:
      Send(c, lb::kRemoveAll);
      return 0;
    case kText:
      return SetText(c, value);
    case kStyle:
    case kSorted:
      return SetCreationStyle(c, w, index, value);
    case kFindString:
      return SetFindString(c, reinterpret_cast<const char*>(value));
    case kList:
    case kSelected:
    case kItemData:
      return SetIndexed(c, w, index,
                        reinterpret_cast<const ArrayPropertyRecord*>(value));
    default:
      return kNotHandled;
  }
}

int32_t CallMethod(HostControl c, HostWindow w, uint16_t method,
                   const MethodParameters* p) {
  switch (method) {
    case kAddItem:
      return AddItem(c, w, p);
    case kRemoveItem:
      return RemoveItem(c, w, p);
    default:
      return kNotHandled;
  }
}

int32_t Notify(HostControl c, HostLParam second) {
  const auto code = static_cast<uint16_t>((second >> 16) & 0xFFFF);
  switch (code) {
    case 1:
      (void)HostFireEvent(c, kClick, nullptr);
      return 0;
    case 2:
      (void)HostFireEvent(c, kDblClick, nullptr);
      return 0;
    default:
      return kNotHandled;
  }
}

}  // namespace picklist
