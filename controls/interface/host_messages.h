// host_messages.h - the message numbers of a control library: the messages
// the host sends a control procedure besides the window's own, with what
// their parameters carry, and the window's own messages that the controls
// and their design-time editors answer, by their 16-bit numbers.
//
// A control procedure answers what it handles and passes everything else,
// unchanged, to HostDefaultProc, whose result it returns. For the messages
// below the result is 0 or a host error number (host_types.h).
//
// Order of a property change: the host checks the mode and the flags
// (control_model.h) before any message is sent; a control never sees a set
// that the flags refuse. When the flags name both the message and the data
// block, the message comes first and HostDefaultProc performs the data
// block's write or read.
#ifndef CONTROLS_INTERFACE_HOST_MESSAGES_H
#define CONTROLS_INTERFACE_HOST_MESSAGES_H

#include <cstdint>

// first: property index. second: address of a zeroed 32-bit value that
// receives the value, or of an ArrayPropertyRecord for an indexed property.
// A text is given as a new HostString, which the host then owns.
// HostDefaultProc: reads the data block when the flags say so (a text as a
// new copy of the stored string), answers a standard property, else 394.
inline constexpr uint16_t HM_GETPROPERTY = 0x1003;

// first: property index. second: the value (a number in the low 32 bits, a
// text as the address of the text, which lives until the message returns),
// or the address of an ArrayPropertyRecord. HostDefaultProc: writes the data
// block when the flags say so (a text as a new HostString; the one it
// replaces is destroyed), performs a standard property, else 0.
inline constexpr uint16_t HM_SETPROPERTY = 0x1005;

// Design time only. first: property index. second: 0. Result: a popup window
// (its full handle value) or 0 for none. The host shows the window, lets it
// run until it hides itself or its work ends, then destroys it; it re-reads
// the property afterwards. HostDefaultProc: 0.
inline constexpr uint16_t HM_PROPERTYPOPUP = 0x1009;

// first: method number. second: address of a MethodParameters block.
// HostDefaultProc: performs the host's methods 3 (Refresh: the window is
// invalidated) and 4 (Move: left, and optionally top, width, height);
// any other number gives 438 (no such method).
inline constexpr uint16_t HM_METHOD = 0x1011;

// A notification of the control's own window, reflected from its parent.
// first: the control's window identifier. second: the window in the low 16
// bits, the notification code in the high 16 bits. HostDefaultProc: 0.
inline constexpr uint16_t HM_COMMAND = 0x2111;

// The control-colour message a control sends its parent (the form) while
// painting: first the drawing context (its low 16 bits suffice, as the full
// value does), second the control's window in the low 16 bits. The form
// sets the context's text colour (ForeColor), background colour (BackColor)
// and background mode (opaque), and answers a brush of BackColor that it
// owns.
inline constexpr uint16_t kCtlColorMessage = 0x0019;

// ---- The window's own messages ----------------------------------------------
// Their parameters are the platform's 16-bit ones; the layer converts those
// whose packing differs (platform/win16/win16.h).
inline constexpr uint16_t kMsgCreate = 0x0001;
inline constexpr uint16_t kMsgDestroy = 0x0002;
inline constexpr uint16_t kMsgSize = 0x0005;     // second: width | height << 16
inline constexpr uint16_t kMsgSetText = 0x000C;  // second: the text
inline constexpr uint16_t kMsgGetText = 0x000D;  // first: room; second: buffer
inline constexpr uint16_t kMsgGetTextLength = 0x000E;
inline constexpr uint16_t kMsgPaint = 0x000F;
inline constexpr uint16_t kMsgShowWindow = 0x0018;  // first: nonzero: shown
inline constexpr uint16_t kMsgDrawItem = 0x002B;
inline constexpr uint16_t kMsgSetFont = 0x0030;   // first: the font
inline constexpr uint16_t kMsgGetFont = 0x0031;   // answer: the font
inline constexpr uint16_t kMsgNcCreate = 0x0081;  // the first creation message
inline constexpr uint16_t kMsgInitDialog = 0x0110;
inline constexpr uint16_t kMsgCommand = 0x0111;
inline constexpr uint16_t kMsgHScroll = 0x0114;
inline constexpr uint16_t kMsgLeftButtonDown = 0x0201;
// The first message number a window class may give a meaning of its own.
inline constexpr uint16_t kMsgUser = 0x0400;

#endif  // CONTROLS_INTERFACE_HOST_MESSAGES_H
