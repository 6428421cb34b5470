// test_control_popup.cpp - Probe over the platform: the library's start
// routine, and the design-time editor of Note: a popup window that, when
// the host shows it, runs the dialog PROBEDLG through HostDialogBox; OK
// writes the edited text back with HostSetProperty.
#include <windows.h>

#include "controls/interface/control_library.h"
#include "controls/interface/host_messages.h"
#include "controls/interface/test_control/test_control.h"
#include "platform/win16/win16.h"

namespace probe {
namespace {

constexpr char kPopupClass[] = "ProbePopup";
constexpr int kNoteField = 100;
// The dialog procedure is given no control, so OpenEditor leaves it here. Opening another editor
// replaces it.
HostControl g_editing = 0;

// Answers 1 for a message it handled and 0 for the rest. The note is read once at the start and
// written only on OK.
int16_t NoteDialog(win16::Hwnd16 dialog, uint16_t message, win16::WParam16 w,
                   win16::LParam16) {
  HWND d = win16::ToNative(dialog);
  if (message == kMsgInitDialog) {
    int32_t v = 0;
    if (HostGetProperty(g_editing, kNote, &v) == 0) {
      SetDlgItemTextA(d, kNoteField,
                      HostDerefString(static_cast<HostString>(v)));
      // The handle HostGetProperty answered is this code's to destroy, after its text has been
      // copied into the field.
      HostDestroyString(static_cast<HostString>(v));
    }
    return 1;
  }
  if (message == kMsgCommand && (w == IDOK || w == IDCANCEL)) {
    if (w == IDOK) {
      // Room for 255 characters and the zero; longer text is cut by GetDlgItemTextA.
      char text[256];
      GetDlgItemTextA(d, kNoteField, text, sizeof text);
      HostSetProperty(g_editing, kNote, reinterpret_cast<HostLParam>(text));
    }
    EndDialog(d, w == IDOK);
    return 1;
  }
  return 0;
}

LRESULT CALLBACK PopupProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_SHOWWINDOW && wp) {
    // Posted, not run here: the dialog is modal and would otherwise keep the showing of the popup
    // from finishing until it closed.
    PostMessageA(w, WM_USER, 0, 0);
    return 0;
  }
  if (m == WM_USER) {
    HostDialogBox(g_instance, "PROBEDLG",
                  reinterpret_cast<const void*>(NoteDialog), 0);
    return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

int32_t OpenEditor(HostControl c, uint16_t property) {
  if (property != kNote || HostGetMode() != kModeDesign) return 0;
  // The class needs registering once. A failed attempt leaves this false, so the next opening
  // tries again.
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = PopupProc;
    wc.hInstance = static_cast<HINSTANCE>(g_instance);
    wc.lpszClassName = kPopupClass;
    registered = RegisterClassA(&wc) != 0;
  }
  g_editing = c;
  HWND w =
      CreateWindowExA(0, kPopupClass, "", WS_POPUP, 0, 0, 0, 0, nullptr,
                      nullptr, static_cast<HINSTANCE>(g_instance), nullptr);
  // Window handles carry no more than 32 significant bits, so the cut loses nothing; a failed
  // creation gives 0.
  return static_cast<int32_t>(reinterpret_cast<uintptr_t>(w) & 0xFFFFFFFF);
}

}  // namespace
}  // namespace probe

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    // Set at load because OpenEditor and ProbeInit both use the instance later.
    probe::g_instance = instance;
    probe::SetServices({probe::OpenEditor});
  }
  return TRUE;
}
