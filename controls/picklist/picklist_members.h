// picklist_members.h - what PICKLISTPROC does with the host's property,
// method and command messages: every property is answered by asking the
// underlying list box (list_box_requests.h) through HostSendMessage, the
// selection is exposed item by item, items come and go by two methods, and
// the list box's notifications become the Click and DblClick events.
//
// Each function returns 0, a host error number (5, 7, 380, 381, 30000), or
// kNotHandled when the message is not the control's and goes to
// HostDefaultProc (the standard properties; the gets of Style, Sorted,
// FindString and FindIndex, which the host reads from PickListData).
//
// Invariants:
//  1. A call that returns 5, 380 or 381 changes nothing in the list: items,
//     item data, the selection and the current item are as before.
//  2. A call that returns 7 because memory, a host string or the list box's
//     room ran out leaves the list as it was too.
//  3. Writing List, adding and removing items turn the list box's
//     redrawing off and invalidate the window; the next paint turns it back
//     on (picklist_proc.cpp), so a burst of changes paints once. Redrawing
//     is turned off only once the call's checks have passed, and a call
//     that turned it off invalidates the window whatever its result: the
//     list paints after a refused call as after a successful one. Each
//     window is marked when its redrawing is turned off and when it is
//     invalidated, and the marks are taken off when it paints or is made
//     (WindowRedrawn): a burst asks the list box and the platform once,
//     not once a change.
//  4. The data block is fetched anew after every host call that may
//     allocate; no address of it is kept across one.
//
// Needs no platform header: the few platform services it needs come through
// PickListServices, which the library sets at start and tests replace.
#ifndef CONTROLS_PICKLIST_PICKLIST_MEMBERS_H
#define CONTROLS_PICKLIST_PICKLIST_MEMBERS_H

#include <cstdint>

#include "controls/interface/host_operations.h"

namespace picklist {

inline constexpr int32_t kNotHandled = -1;

struct PickListServices {
  // Invalidates the whole window, with erasing.
  void (*invalidate)(HostWindow window);
  // A block of memory of the given size, null when none can be had.
  void* (*allocate)(uint32_t bytes);
  void (*release)(void* block);
};
// The services in use (the library's own until replaced).
void SetServices(const PickListServices& services);

// The window paints (its redrawing is on again) or has just been made.
void WindowRedrawn(HostWindow window);

[[nodiscard]] int32_t GetProperty(HostControl control, HostWindow window,
                                  uint16_t index, void* destination);
[[nodiscard]] int32_t SetProperty(HostControl control, HostWindow window,
                                  uint16_t index, HostLParam value);
[[nodiscard]] int32_t CallMethod(HostControl control, HostWindow window,
                                 uint16_t method,
                                 const MethodParameters* parameters);
// second: the window in the low 16 bits, the notification code in the high.
[[nodiscard]] int32_t Notify(HostControl control, HostLParam second);

}  // namespace picklist

#endif  // CONTROLS_PICKLIST_PICKLIST_MEMBERS_H
