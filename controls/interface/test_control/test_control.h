// test_control.h - "Probe", the host's own test control: one control class
// whose properties, events and methods take every path the host offers, so
// the host is built and tested before the real controls exist.
//
// It needs only the host's operations: its window is the platform's static
// text class, which paints the caption itself in the form's colours.
//
// Property indices (positions in its PropertyList), with their paths:
#ifndef CONTROLS_INTERFACE_TEST_CONTROL_TEST_CONTROL_H
#define CONTROLS_INTERFACE_TEST_CONTROL_TEST_CONTROL_H

#include <cstdint>

#include "controls/interface/host_types.h"

namespace probe {

enum Property : uint16_t {
  // standard entries
  kName = 0,
  kIndex,
  kCaption,
  kBackColor,
  kForeColor,
  kLeft,
  kTop,
  kWidth,
  kHeight,
  kVisible,
  kEnabled,
  kTag,
  kTabIndex,
  kTabStop,
  kParent,
  kHwnd,
  kFontName,
  kFontBold,
  kFontItalic,
  kFontStrike,
  kFontUnder,
  kFontSize,
  // records
  kCount,     // short, data block both ways (offset 0), saved
  kTotal,     // long, data block both ways (offset 2), saved
  kNote,      // text, data block both ways (offset 6), saved, has an editor
  kLevel,     // short, messages both ways, saved; 0..100 else 380
  kShade,     // colour, messages both ways, saved
  kFramed,    // bool, set by message, read from the data block (offset 10)
  kMode,      // enum 0..2, set by message (recreates the window), read from
              // the data block (offset 12), saved, handed over before the
              // window exists
  kItems,     // text, indexed 0..3, messages, hidden at design time
  kSecret,    // short, data block, hidden, not writable at run time
  kVersion,   // short, get message only: always 7
  kSink,      // long, set message only (write-only)
  kFail,      // short, set message: answers the value as an error; 30001
              // with its own text
  kCreated,   // short, get message: create messages seen by this control
  kHostMode,  // short, get message: HostGetMode()
  kTextLen,   // short, get message: the window class's text length, asked
              // with HostSendMessage
  kPropertyCount
};

// Data block, in order: Count (16), Total (32), Note (HostString), Framed
// (16), Mode (16), Items[4] (HostStrings), Secret (16), Level (16), Shade
// (32), Created (16).
inline constexpr uint8_t kOffCount = 0, kOffTotal = 2, kOffNote = 6,
                         kOffFramed = 10, kOffMode = 12, kOffItems = 14,
                         kOffSecret = 30, kOffLevel = 32, kOffShade = 34,
                         kOffCreated = 38;
inline constexpr uint16_t kDataSize = 40;
inline constexpr int kItemSlots = 4;

// Events: Changed (0, raised by method Bump), standard Click (1), Emptied (2,
// raised by RemoveItem when the last item goes).
enum Event : uint16_t { kChanged = 0, kClick = 1, kEmptied = 2 };

// Methods: 1 AddItem(text[, position]), 2 RemoveItem(position), 5 Bump(n):
// Count += n, then Changed.
enum Method : uint16_t { kAddItem = 1, kRemoveItem = 2, kBump = 5 };

// The library's instance: set by the library's start routine in the Wine
// build, null where Probe is linked into a test directly.
extern HostInstance g_instance;

// What Probe asks of the platform: the design-time editor of Note
// (HM_PROPERTYPOPUP), whose answer is the popup window. The library over
// the platform sets it at its start; where Probe is linked into a test
// directly there is none (null: the answer is 0, no editor).
struct ProbeServices {
  int32_t (*open_editor)(HostControl control, uint16_t property);
};
void SetServices(const ProbeServices& services);

inline constexpr int32_t kErrOwnText = 30001;
inline constexpr const char* kOwnText = "Probe failed on purpose.";

}  // namespace probe

// The library's start, as a host calls it (exported as VBINITCC).
extern "C" int32_t HOST_API ProbeInit(uint16_t version, uint16_t runtime);

#endif  // CONTROLS_INTERFACE_TEST_CONTROL_TEST_CONTROL_H
