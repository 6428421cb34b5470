// popup_wndproc.cpp - the design-time editors: HM_PROPERTYPOPUP makes a
// "CPopup" window for the background and foreground colours, TextShadowCol
// and WaveFile; POPUPWNDPROC runs the editor each time the host shows it:
// the colour dialog, or the platform's open-file dialog for WaveFile.
//
// The popup never destroys itself: the host disposes of it.
#include <windows.h>
#include <commdlg.h>

#include "controls/interface/host_messages.h"
#include "controls/interface/host_operations.h"
#include "controls/label3d/embosslbl.h"

namespace label3d {
namespace {

constexpr size_t kPathBuffer = 128;
// The popup's own message: run the editor.
constexpr uint16_t kRunEditor = kMsgUser;

void RunOpenFileDialog(win16::Hwnd16 popup) {
  char path[kPathBuffer] = "*.WAV";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = win16::ToNative(popup);
  ofn.lpstrFilter = "Wave Files  (*.WAV)\0*.WAV\0All Files   (*.*)\0*.*\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = path;
  ofn.nMaxFile = sizeof path;
  ofn.lpstrTitle = "Attach Wave File...";
  ofn.Flags = 0;
  if (GetOpenFileNameA(&ofn)) {
    (void)HostSetProperty(g_popup.control, kLabelWaveFile,
                          reinterpret_cast<HostLParam>(path));
  }
}

}  // namespace

bool HasPropertyEditor(uint16_t property) {
  return property == kLabelBackColor || property == kLabelForeColor ||
         property == kLabelTextShadowCol || property == kLabelWaveFile;
}

int32_t LabelPropertyPopup(HostControl control, HostWindow window,
                           uint16_t property) {
  if (HostGetMode() != kModeDesign) return 0;
  g_popup = PopupState{control, property, window};
  HWND popup = CreateWindowExA(0, kPopupClass, nullptr, WS_POPUP, 0, 0, 0, 0,
                               nullptr, nullptr, Instance(), nullptr);
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(popup));
}

}  // namespace label3d

extern "C" win16::LResult16 POPUPWNDPROC(win16::Hwnd16 window, uint16_t message,
                                         win16::WParam16 wparam,
                                         win16::LParam16 lparam) {
  using namespace label3d;
  if (message == kMsgShowWindow && wparam != 0) {
    win16::PostMessage16(window, kRunEditor, 0, 0);
    return 0;
  }
  if (message == kRunEditor) {
    if (g_popup.property != kLabelWaveFile) {
      HostDialogBox(Instance(), kColourTemplate,
                    reinterpret_cast<const void*>(SETCOLOR), 0);
    } else {
      RunOpenFileDialog(window);
    }
    return 0;
  }
  return win16::DefWindowProc16(window, message, wparam, lparam);
}
