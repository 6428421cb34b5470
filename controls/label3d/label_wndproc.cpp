// label_wndproc.cpp - LABELWNDPROC, the Label3D control procedure: the
// window's own messages the label keeps (creation, size, caption, font,
// destruction), the property messages, and the paint, press and popup
// messages, whose work is in label_paint.cpp, label_click.cpp and
// popup_wndproc.cpp.
//
// Every message not consumed here goes to HostDefaultProc and its answer is
// returned. The data block is fetched anew after every host call that may
// allocate (string creation and destruction, events, default processing).
#include <cstring>

#include "controls/interface/host_messages.h"
#include "controls/interface/host_operations.h"
#include "controls/label3d/embosslbl.h"

namespace label3d {
namespace {

int32_t SetText(HostControl c, HostWindow w, const char* text) {
  if (Data(c).caption != 0) HostDestroyString(Data(c).caption);
  const HostString s = HostCreateString(static_cast<uint16_t>(c >> 16), text);
  Data(c).caption = s;
  LabelPaint(c, w);
  return 0;
}

// Copies at most size - 1 characters and a zero; a buffer of size 0 gets
// nothing. The number of characters copied.
int32_t GetText(HostControl c, uint16_t size, char* buffer) {
  const HostString s = Data(c).caption;
  if (size == 0 || buffer == nullptr) return 0;
  if (s == 0) {
    buffer[0] = '\0';
    return 0;
  }
  const char* text = HostDerefString(s);
  size_t n = std::strlen(text);
  if (n > size - 1u) n = size - 1u;
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return static_cast<int32_t>(n);
}

int32_t GetProperty(HostControl c, uint16_t property, HostLParam address) {
  auto* out = reinterpret_cast<int32_t*>(address);
  if (property == kLabelVersion) {
    *out = kLabelVersionValue;
    return 0;
  }
  const LabelField f = LabelFieldOf(property);
  *out = ReadLabelField(Data(c), f);
  return 0;
}

int32_t SetProperty(HostControl c, HostWindow w, uint16_t property,
                    HostLParam value) {
  const LabelField f = LabelFieldOf(property);
  WriteLabelField(Data(c), f, static_cast<int32_t>(value));
  if (f.repaints) LabelPaint(c, w);
  return 0;
}

bool IsLabelField(uint16_t property) {
  return property == kLabelVersion || LabelFieldOf(property).width != 0;
}

}  // namespace
}  // namespace label3d

extern "C" int32_t HOST_API LABELWNDPROC(HostControl c, HostWindow w,
                                         uint16_t message, HostWParam wparam,
                                         HostLParam lparam) {
  using namespace label3d;
  switch (message) {
    case kMsgCreate:
      LabelCreationValues(Data(c));
      break;
    case kMsgDestroy:
      LabelWindowGone(c);
      break;
    case kMsgSize:
      Data(c).width = static_cast<int16_t>(win16::LowWord(lparam));
      Data(c).height = static_cast<int16_t>(win16::HighWord(lparam));
      LabelPaint(c, w);
      break;
    case kMsgSetText:
      return SetText(c, w, reinterpret_cast<const char*>(lparam));
    case kMsgGetText:
      return GetText(c, wparam, reinterpret_cast<char*>(lparam));
    case kMsgGetTextLength: {
      const HostString s = Data(c).caption;
      return s == 0 ? 0 : static_cast<int32_t>(std::strlen(HostDerefString(s)));
    }
    case kMsgSetFont:
      Data(c).font = wparam;
      LabelPaint(c, w);
      break;
    case kMsgGetFont:
      return Data(c).font;
    case kMsgPaint: {
      PAINTSTRUCT ps;
      HWND window = win16::ToNative(win16::Hwnd16{w});
      BeginPaint(window, &ps);
      LabelPaint(c, w);
      EndPaint(window, &ps);
      break;
    }
    case kMsgLeftButtonDown:
      LabelPress(c);
      break;
    case HM_GETPROPERTY:
      if (IsLabelField(wparam)) return GetProperty(c, wparam, lparam);
      break;
    case HM_SETPROPERTY:
      if (LabelFieldOf(wparam).width != 0)
        return SetProperty(c, w, wparam, lparam);
      break;
    case HM_PROPERTYPOPUP:
      if (HasPropertyEditor(wparam)) return LabelPropertyPopup(c, w, wparam);
      break;
    default:
      break;
  }
  return HostDefaultProc(c, w, message, wparam, lparam);
}
