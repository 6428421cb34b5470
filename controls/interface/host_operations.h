// host_operations.h - the host's table of operations, by slot, and the calls
// a control library makes through it.
//
// How a library reaches the table: the host hands it over. Right after
// loading a control library, before its VBINITCC, the host calls the
// library's export VBHOSTLINK with the address of its table
// (control_library.h). host_link.cpp, which every control library links,
// keeps that address; the Host* functions below call through it. The table
// lives as long as the host process; a library must not call a Host*
// function before VBHOSTLINK (the call would find no table and crash).
//
// Slots 0 to 39. The slots not named in HostSlot hold null: this host has no
// such operation.
//
// Caveats:
//  - HostDerefControl's address is valid until the next host call that may
//    allocate (every call but HostDerefControl, HostDerefString and
//    HostGetMode): fetch it anew after such a call.
//  - HostDerefString and HostLockString give the text's address; it is
//    valid until the string is destroyed (this host never moves a text, so
//    locking only counts, and an unlock without a lock is ignored).
//  - A HostString belongs to whoever holds it and is freed by
//    HostDestroyString. The high 16 bits of the control handle passed to
//    HostCreateString name the form that owns the string as a last resort:
//    when the form is unloaded, the host destroys the strings still tied to
//    it. HostLiveStrings (host side) counts the strings alive.
//  - Everything runs on the host's one thread.
#ifndef CONTROLS_INTERFACE_HOST_OPERATIONS_H
#define CONTROLS_INTERFACE_HOST_OPERATIONS_H

#include <cstdint>

#include "controls/interface/control_model.h"
#include "controls/interface/host_types.h"

enum HostSlot : uint8_t {
  kSlotRegisterModel = 0,
  kSlotDerefControl = 1,
  kSlotDefaultProc = 2,
  kSlotFireEvent = 3,
  kSlotSetProperty = 4,
  kSlotGetProperty = 5,
  kSlotCreateString = 6,
  kSlotDestroyString = 7,
  kSlotDerefString = 8,
  kSlotLockString = 9,
  kSlotUnlockString = 10,
  kSlotRecreateWindow = 12,
  kSlotSendMessage = 14,
  kSlotGetMode = 18,
  kSlotSetErrorText = 37,
  kSlotDialogBox = 39,
};
inline constexpr int kHostSlotCount = 40;

// The signature of each operation. Contracts:
//
// 0 RegisterModel(instance, model, data, data_size): checks the model and
//   every record it reaches within data[0, data_size) (control_model.h) and
//   registers the control class. Nonzero on success; 0 when the model is
//   refused (the host reports why) or its class name is already taken.
using HostRegisterModelFn = int32_t(HOST_API*)(HostInstance instance,
                                               const ControlModel* model,
                                               const void* data,
                                               uint32_t data_size);
// 1 DerefControl(control): address of the control's data block (data_size
//   bytes, zero-filled at creation; never null for a live control, even
//   when data_size is 0).
using HostDerefControlFn = void*(HOST_API*)(HostControl control);
// 2 DefaultProc(control, window, message, first, second): window messages
//   go to the procedure of the platform class the control is built on; the
//   host messages get the default answers of host_messages.h.
using HostDefaultProcFn = int32_t(HOST_API*)(HostControl control,
                                             HostWindow window,
                                             uint16_t message,
                                             HostWParam wparam,
                                             HostLParam lparam);
// 3 FireEvent(control, event index, parameters): raises the event in the
//   user's program and returns after its statements have run; 0, or 5 for
//   an index outside the EventList. Parameters: null for events without.
using HostFireEventFn = int32_t(HOST_API*)(HostControl control, uint16_t event,
                                           void* params);
// 4 SetProperty(control, property index, value): as a set from the user's
//   program, but with no mode check (a control may write its own run-time
//   read-only properties); the value as in HM_SETPROPERTY. 0 or an error.
using HostSetPropertyFn = int32_t(HOST_API*)(HostControl control,
                                             uint16_t property,
                                             HostLParam value);
// 5 GetProperty(control, property index, destination): destination is the
//   address of a 32-bit value (an int32_t; a text arrives as a new
//   HostString owned by the caller) or of an ArrayPropertyRecord for an
//   indexed property. 0 or an error; after an error the destination holds
//   nothing to free (what a control procedure wrote there is its matter).
using HostGetPropertyFn = int32_t(HOST_API*)(HostControl control,
                                             uint16_t property,
                                             void* destination);
// 6 CreateString(owner, text): owner is the high 16 bits of a control
//   handle; text may be null (an empty text). The new HostString, 0 when
//   memory cannot be had.
using HostCreateStringFn = HostString(HOST_API*)(uint16_t owner,
                                                 const char* text);
// 7 DestroyString(string): frees it; 0 and unknown numbers are ignored.
using HostDestroyStringFn = void(HOST_API*)(HostString string);
// 8 DerefString(string): address of its zero-terminated text; an empty text
//   for 0 or an unknown number.
using HostDerefStringFn = char*(HOST_API*)(HostString string);
// 9 LockString(string): as DerefString; counts a lock.
using HostLockStringFn = char*(HOST_API*)(HostString string);
// 10 UnlockString(string): takes one lock back.
using HostUnlockStringFn = void(HOST_API*)(HostString string);
// 12 RecreateWindow(control): destroys the control's window and builds it
//   anew (the creation messages run again, with the current data block);
//   then hands over again the values of the properties saved with the form
//   and those of the standard properties (position, size, caption, font,
//   colours, visible, enabled). 0, or 7 when the window cannot be made.
//   Before the control's window exists (values handed over before it,
//   flag 0x200000) it does nothing and returns 0.
using HostRecreateWindowFn = int32_t(HOST_API*)(HostControl control);
// 14 SendMessage(control, message, first, second): calls the procedure of
//   the platform class under the control's window directly (the control
//   procedure does not see it) and returns its answer.
using HostSendMessageFn = int32_t(HOST_API*)(HostControl control,
                                             uint16_t message,
                                             HostWParam wparam,
                                             HostLParam lparam);
// 18 GetMode(): kModeDesign (1) at design time, else kModeRun (2).
using HostGetModeFn = int16_t(HOST_API*)();
// 37 SetErrorText(error number, text): the text the host shows for that
//   number from now on (copied; null clears it).
using HostSetErrorTextFn = void(HOST_API*)(int32_t error, const char* text);
// 39 DialogBox(instance, template, dialog procedure, start value): runs the
//   modal dialog of the named template from the library's resources, owned
//   by the form, with the dialog procedure given (a win16::DlgProc16 of
//   platform/win16/win16.h, as an address: it gets the dialog's messages in
//   the 16-bit form) and the start value as its initialisation parameter.
//   Returns the dialog's result, -1 when the dialog cannot be made.
using HostDialogBoxFn = intptr_t(HOST_API*)(HostInstance instance,
                                            const char* template_name,
                                            const void* dialog_proc,
                                            intptr_t start);

// The table itself: one address per slot, null where there is no operation.
struct HostOperations {
  void* slot[kHostSlotCount];
};

// ---- The calls, for control libraries (through the table VBHOSTLINK kept) --

const HostOperations* HostTable();

template <typename Fn>
inline Fn HostSlotFn(HostSlot s) {
  return reinterpret_cast<Fn>(HostTable()->slot[s]);
}

inline int32_t HostRegisterModel(HostInstance instance,
                                 const ControlModel* model, const void* data,
                                 uint32_t data_size) {
  return HostSlotFn<HostRegisterModelFn>(kSlotRegisterModel)(instance, model,
                                                             data, data_size);
}
inline void* HostDerefControl(HostControl control) {
  return HostSlotFn<HostDerefControlFn>(kSlotDerefControl)(control);
}
inline int32_t HostDefaultProc(HostControl control, HostWindow window,
                               uint16_t message, HostWParam wparam,
                               HostLParam lparam) {
  return HostSlotFn<HostDefaultProcFn>(kSlotDefaultProc)(
      control, window, message, wparam, lparam);
}
inline int32_t HostFireEvent(HostControl control, uint16_t event,
                             void* params) {
  return HostSlotFn<HostFireEventFn>(kSlotFireEvent)(control, event, params);
}
inline int32_t HostSetProperty(HostControl control, uint16_t property,
                               HostLParam value) {
  return HostSlotFn<HostSetPropertyFn>(kSlotSetProperty)(control, property,
                                                         value);
}
inline int32_t HostGetProperty(HostControl control, uint16_t property,
                               void* destination) {
  return HostSlotFn<HostGetPropertyFn>(kSlotGetProperty)(control, property,
                                                         destination);
}
inline HostString HostCreateString(uint16_t owner, const char* text) {
  return HostSlotFn<HostCreateStringFn>(kSlotCreateString)(owner, text);
}
inline void HostDestroyString(HostString string) {
  HostSlotFn<HostDestroyStringFn>(kSlotDestroyString)(string);
}
inline char* HostDerefString(HostString string) {
  return HostSlotFn<HostDerefStringFn>(kSlotDerefString)(string);
}
inline char* HostLockString(HostString string) {
  return HostSlotFn<HostLockStringFn>(kSlotLockString)(string);
}
inline void HostUnlockString(HostString string) {
  HostSlotFn<HostUnlockStringFn>(kSlotUnlockString)(string);
}
inline int32_t HostRecreateWindow(HostControl control) {
  return HostSlotFn<HostRecreateWindowFn>(kSlotRecreateWindow)(control);
}
inline int32_t HostSendMessage(HostControl control, uint16_t message,
                               HostWParam wparam, HostLParam lparam) {
  return HostSlotFn<HostSendMessageFn>(kSlotSendMessage)(control, message,
                                                         wparam, lparam);
}
inline int16_t HostGetMode() {
  return HostSlotFn<HostGetModeFn>(kSlotGetMode)();
}
inline void HostSetErrorText(int32_t error, const char* text) {
  HostSlotFn<HostSetErrorTextFn>(kSlotSetErrorText)(error, text);
}
inline intptr_t HostDialogBox(HostInstance instance, const char* template_name,
                              const void* dialog_proc, intptr_t start) {
  return HostSlotFn<HostDialogBoxFn>(kSlotDialogBox)(instance, template_name,
                                                     dialog_proc, start);
}

#endif  // CONTROLS_INTERFACE_HOST_OPERATIONS_H
