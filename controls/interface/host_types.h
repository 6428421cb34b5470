// host_types.h - the handles and the calling convention shared by the control
// host and the control libraries.
//
// Everything a control library exchanges with the host is one of these plain
// values. The header needs no platform header, so a control's own unit tests
// can include it without the windowing platform.
//
// Widths on this machine (64-bit):
//  - a control handle and a HostString are 32-bit numbers, as the records
//    carry them;
//  - a window reaches a control procedure as its low 16 bits (the platform
//    accepts the low 16 bits of a window handle as the handle);
//  - the second parameter of a message is pointer-wide: where it carries an
//    address (a text, an ArrayPropertyRecord, a value to receive) it is a
//    full native address; where it carries a number, the number is in its
//    low 32 bits, sign-extended;
//  - a library instance is the platform's module handle of the library.
#ifndef CONTROLS_INTERFACE_HOST_TYPES_H
#define CONTROLS_INTERFACE_HOST_TYPES_H

#include <cstdint>

// The calling convention of every host operation, control procedure and
// library export: the platform's (the one its WINAPI and CALLBACK name).
#if defined(__x86_64__)
#define HOST_API __attribute__((ms_abi))
#elif defined(__i386__)
#define HOST_API __attribute__((stdcall))
#else
#define HOST_API
#endif

// A control: high 16 bits name the form the control lives on (and so the
// owner of strings made for it, see host_operations.h), low 16 bits the
// control on that form. Never 0 for a live control.
using HostControl = uint32_t;

// The low 16 bits of a platform window handle.
using HostWindow = uint16_t;

// A text owned by the host, by number. 0 is no string.
using HostString = uint32_t;

// The platform's module handle (HINSTANCE) of a control library.
using HostInstance = void*;

// First parameter of a message (16 bits) and second (pointer-wide).
using HostWParam = uint16_t;
using HostLParam = intptr_t;

// A control procedure: (control, window, message, first, second). For the
// host's property and method messages the result is 0 or a host error
// number; for window messages it is the message's answer.
using ControlProc = int32_t(HOST_API*)(HostControl control, HostWindow window,
                                       uint16_t message, HostWParam wparam,
                                       HostLParam lparam);

// HostGetMode answers.
inline constexpr int16_t kModeDesign = 1;
inline constexpr int16_t kModeRun = 2;

// Host error numbers, the results of property and method messages and of
// HostSetProperty / HostGetProperty. A control may return a number of its
// own (above 20000 by convention) after giving its text to HostSetErrorText.
inline constexpr int32_t kErrIllegalCall = 5;       // illegal function call
inline constexpr int32_t kErrOutOfMemory = 7;       // out of memory
inline constexpr int32_t kErrBadValue = 380;        // invalid property value
inline constexpr int32_t kErrBadIndex = 381;        // invalid array index
inline constexpr int32_t kErrNotAtRunTime = 382;    // not writable at run time
inline constexpr int32_t kErrReadOnly = 383;        // property is read-only
inline constexpr int32_t kErrWriteOnly = 394;       // property cannot be read
inline constexpr int32_t kErrNoSuchProperty = 438;  // property or method absent
inline constexpr int32_t kErrNoSuchControl = 426;   // no such control

#endif  // CONTROLS_INTERFACE_HOST_TYPES_H
