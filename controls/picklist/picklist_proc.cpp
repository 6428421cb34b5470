// picklist_proc.cpp - PICKLISTPROC, the PickList control procedure.
//
// It handles the window's first creation message (adding the selection and
// sorting styles), the font messages, painting (the design-time look, or
// redrawing turned back on before the list box paints) and a change of the
// control's name; the property, method and command messages go to
// picklist_members.cpp; everything else to HostDefaultProc. A control keeps
// nothing outside its data block but the marks of picklist_members.h.
#include <windows.h>

#include <cstring>

#include "controls/interface/host_messages.h"
#include "controls/interface/host_operations.h"
#include "controls/picklist/list_box_requests.h"
#include "controls/picklist/picklist.h"
#include "controls/picklist/picklist_members.h"
#include "controls/picklist/picklist_model.h"
#include "platform/win16/win16.h"

namespace picklist {
namespace {

constexpr LONG kStyleExtended = 0x0800;
constexpr LONG kStyleMultiple = 0x0008;
constexpr LONG kStyleSorted = 0x0002;

HWND Native(HostWindow w) { return win16::ToNative(win16::Hwnd16{w}); }

PickListData Data(HostControl c) {
  PickListData d;
  std::memcpy(&d, HostDerefControl(c), sizeof d);
  return d;
}

// The selection and sorting styles of Style and Sorted, added to the
// window's own before the list box reads them.
void ApplyCreationStyle(HostControl c, HostWindow w) {
  const PickListData d = Data(c);
  const HWND window = Native(w);
  LONG style = GetWindowLongA(window, GWL_STYLE);
  if (d.style == kExtended) style |= kStyleExtended;
  if (d.style == kMultiple) style |= kStyleMultiple;
  if (d.sorted != 0) {
    style |= kStyleSorted;
  } else {
    style &= ~kStyleSorted;
  }
  SetWindowLongA(window, GWL_STYLE, style);
}

// Font 0 stands for the platform's system font.
int32_t SetFont(HostControl c, HostWindow w, HostWParam font,
                HostLParam second) {
  if (font == 0) {
    font = win16::Bits(
        win16::To16(static_cast<HFONT>(GetStockObject(SYSTEM_FONT))));
  }
  auto* d = static_cast<PickListData*>(HostDerefControl(c));
  d->font = font;
  return HostDefaultProc(c, w, kMsgSetFont, font, second);
}

// At design time: the control's name at (0, 0) on the window colour, in the
// control's font; no items. The list box class leaves its background to its
// own painting, so the area to paint is filled with the window colour here.
void PaintDesign(HostControl c, HostWindow w) {
  const HWND window = Native(w);
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(window, &ps);
  FillRect(dc, &ps.rcPaint, GetSysColorBrush(COLOR_WINDOW));
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  const uint16_t font = Data(c).font;
  HGDIOBJ former = nullptr;
  if (font != 0) {
    former = SelectObject(dc, win16::ToNative(win16::Hfont16{font}));
  }
  int32_t name = 0;
  if (HostGetProperty(c, kName, &name) == 0) {
    const char* text = HostDerefString(static_cast<HostString>(name));
    TextOutA(dc, 0, 0, text, static_cast<int>(std::strlen(text)));
  }
  if (former != nullptr) SelectObject(dc, former);
  EndPaint(window, &ps);
  HostDestroyString(static_cast<HostString>(name));
}

int32_t PickListProc(HostControl c, HostWindow w, uint16_t message,
                     HostWParam wp, HostLParam lp) {
  int32_t r = kNotHandled;
  switch (message) {
    case kMsgNcCreate:
      WindowRedrawn(w);
      ApplyCreationStyle(c, w);
      break;
    case kMsgSetFont:
      return SetFont(c, w, wp, lp);
    case kMsgGetFont:
      return Data(c).font;
    case kMsgPaint:
      WindowRedrawn(w);
      if (HostGetMode() == kModeDesign) {
        PaintDesign(c, w);
        return 0;
      }
      HostSendMessage(c, lb::kRedraw, 1, 1);
      break;
    case HM_GETPROPERTY:
      r = GetProperty(c, w, wp, reinterpret_cast<void*>(lp));
      break;
    case HM_SETPROPERTY:
      if (wp == kName) {
        if (w != 0) InvalidateWhole(w);
        break;
      }
      r = SetProperty(c, w, wp, lp);
      break;
    case HM_METHOD:
      r = CallMethod(c, w, wp, reinterpret_cast<const MethodParameters*>(lp));
      break;
    case HM_COMMAND:
      r = Notify(c, lp);
      break;
    default:
      break;
  }
  if (r != kNotHandled) return r;
  return HostDefaultProc(c, w, message, wp, lp);
}

}  // namespace

void InvalidateWhole(HostWindow w) { InvalidateRect(Native(w), nullptr, TRUE); }

}  // namespace picklist

// The control procedure, as the host and the library's exports name it.
extern "C" int32_t HOST_API PICKLISTPROC(HostControl c, HostWindow w,
                                         uint16_t message, HostWParam wp,
                                         HostLParam lp) {
  return picklist::PickListProc(c, w, message, wp, lp);
}
