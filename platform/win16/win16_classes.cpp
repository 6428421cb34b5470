// Window classes and dialogs with 16-bit procedures, and the version query.
//
// A class registered here has one platform procedure for all such classes;
// it finds the class's 16-bit procedure in the layer's table of classes,
// keyed by the class's atom and the instance that registered it, so the
// class keeps exactly the extra bytes the program asked for. A dialog's
// 16-bit procedure is kept as a window property of the dialog from its first
// message on: the procedure waiting in the pending slot is taken by the
// first message to a dialog that has none.
#include <vector>

#include "platform/win16/win16.h"

namespace win16 {
namespace {

constexpr char kDlgProcProperty[] = "win16.DlgProc";

// The 16-bit procedure of each class registered here. Few classes are
// registered in a process; a class registered again (after it was
// unregistered) takes its new procedure.
struct Class16 {
  ATOM atom;
  HINSTANCE instance;
  WndProc16 proc;
};
std::vector<Class16> classes;

Class16* Find(ATOM atom, HINSTANCE instance) {
  for (Class16& c : classes) {
    if (c.atom == atom && c.instance == instance) return &c;
  }
  return nullptr;
}

LRESULT CALLBACK ClassProc(HWND window, UINT m, WPARAM w, LPARAM l) {
  const Class16* c =
      Find(static_cast<ATOM>(GetClassWord(window, GCW_ATOM)),
           reinterpret_cast<HINSTANCE>(GetClassLongPtrA(window, GCLP_HMODULE)));
  if (c == nullptr || c->proc == nullptr)
    return DefWindowProcA(window, m, w, l);
  return Deliver16(c->proc, window, m, w, l);
}

DlgProc16 pending_dialog = nullptr;

INT_PTR CALLBACK DialogProc(HWND dialog, UINT m, WPARAM w, LPARAM l) {
  auto proc = reinterpret_cast<DlgProc16>(GetPropA(dialog, kDlgProcProperty));
  if (!proc && pending_dialog) {
    proc = pending_dialog;
    pending_dialog = nullptr;
    SetPropA(dialog, kDlgProcProperty, reinterpret_cast<HANDLE>(proc));
  }
  if (!proc) return FALSE;
  if (m == WM_NCDESTROY) RemovePropA(dialog, kDlgProcProperty);
  Receiver16 r{
      [](void* p, Hwnd16 h, std::uint16_t m16, WParam16 w16, LParam16 l16) {
        return static_cast<LResult16>(
            reinterpret_cast<DlgProc16>(p)(h, m16, w16, l16));
      },
      reinterpret_cast<void*>(proc)};
  LRESULT answer = Deliver16(r, dialog, m, w, l);
  // A dialog procedure answers the control-colour messages with a brush and
  // every other message with true or false.
  if (m >= WM_CTLCOLORMSGBOX && m <= WM_CTLCOLORSTATIC) return answer;
  return answer != 0;
}

}  // namespace

ATOM RegisterClass16(const WndClass16& wc) {
  WNDCLASSA native{};
  native.style = wc.style;
  native.lpfnWndProc = ClassProc;
  native.cbClsExtra = wc.class_extra;
  native.cbWndExtra = wc.window_extra;
  native.hInstance = wc.instance;
  native.hIcon = wc.icon;
  native.hCursor = wc.cursor;
  native.hbrBackground = wc.background;
  native.lpszMenuName = wc.menu;
  native.lpszClassName = wc.name;
  const ATOM atom = RegisterClassA(&native);
  if (atom == 0) return 0;
  // The instance as the platform keeps it for the class, the program's own
  // for none, as ClassProc reads it back.
  const HINSTANCE instance =
      wc.instance != nullptr ? wc.instance : GetModuleHandleA(nullptr);
  if (Class16* c = Find(atom, instance)) {
    c->proc = wc.proc;
  } else {
    classes.push_back({atom, instance, wc.proc});
  }
  return atom;
}

INT_PTR DialogBox16(HINSTANCE instance, const char* name, Hwnd16 owner,
                    DlgProc16 proc, LParam16 init) {
  pending_dialog = proc;
  INT_PTR result =
      DialogBoxParamA(instance, name, ToNative(owner), DialogProc, init);
  pending_dialog = nullptr;
  return result;
}

bool IsDialogMessage16(HWND dialog, MSG* m) {
  bool ours = m->hwnd == dialog || IsChild(dialog, m->hwnd);
  if (ours && m->message == WM_KEYDOWN && m->wParam == VK_TAB) {
    LRESULT wants = SendMessageA(m->hwnd, WM_GETDLGCODE, m->wParam,
                                 reinterpret_cast<LPARAM>(m));
    if (!(wants & (DLGC_WANTTAB | DLGC_WANTALLKEYS))) {
      HWND focus = GetFocus();
      bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
      HWND next = GetNextDlgTabItem(
          dialog, IsChild(dialog, focus) ? focus : nullptr, back);
      if (next) SetFocus(next);
      return true;
    }
  }
  return IsDialogMessageA(dialog, m) != FALSE;
}

std::uint32_t GetVersion16() {
  constexpr std::uint32_t kWindows310 = 0x0A03;
  constexpr std::uint32_t kDos330 = 0x031E;
  return kWindows310 | (kDos330 << 16);
}

}  // namespace win16
