// wine_port.cpp - control and form windows over the platform.
#include "host/wine_port.h"

#include "controls/interface/host_messages.h"
#include "platform/win16/win16.h"

namespace host {
namespace {

// The window procedures and the hook are static and get no object from the platform, so they reach
// the port through this pointer. The port constructed last holds it.
WinePort* g_port = nullptr;
constexpr char kFormClass[] = "HostForm";

// The context is the Control that ControlMessage put in its Receiver16; Deliver16 calls back here
// with the message in 16-bit form.
win16::LResult16 DeliverToControl(void* context, win16::Hwnd16, std::uint16_t m,
                                  win16::WParam16 w, win16::LParam16 l) {
  Control* c = static_cast<Control*>(context);
  return Host::Current()->Dispatch(*c, m, w, l);
}

// WM_SETCURSOR lies outside the mouse range and its lParam holds no point, so callers have to tell
// it apart before reading coordinates.
bool IsMouse(UINT m) {
  return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || m == WM_SETCURSOR;
}

// Builds the event's modifier mask: 1 Shift, 2 Ctrl, 4 Alt, so Shift with Alt gives 5. A mouse
// message's wParam has no flag for Alt, hence the key state query.
int32_t Shift(WPARAM keys) {
  int32_t s = 0;
  if (keys & MK_SHIFT) s |= 1;
  if (keys & MK_CONTROL) s |= 2;
  if (GetKeyState(VK_MENU) < 0) s |= 4;
  return s;
}

// The same mask as Shift, but a key message's wParam holds the key itself, so all three modifiers
// come from the key state.
int32_t KeyShift() {
  int32_t s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= 1;
  if (GetKeyState(VK_CONTROL) < 0) s |= 2;
  if (GetKeyState(VK_MENU) < 0) s |= 4;
  return s;
}

}  // namespace

WinePort::WinePort() {
  g_port = this;
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = FormProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.lpszClassName = kFormClass;
  RegisterClassA(&wc);
  // Limited to this thread, the hook needs no module handle. It has to be in place before the
  // first CreateControlWindow, which relies on it to subclass the window.
  hook_ =
      SetWindowsHookExA(WH_CBT, CreationHook, nullptr, GetCurrentThreadId());
}

WinePort::~WinePort() {
  if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
  for (auto& [color, brush] : brushes_) DeleteObject(brush);
  if (g_port == this) g_port = nullptr;
}

COLORREF WinePort::Resolve(uint32_t color) {
  return ColourOf(color, GetSysColor);
}

// Brushes are cached by resolved RGB value, so two host colours that resolve alike share one. The
// port keeps ownership until its destructor: the platform goes on using a brush returned from a
// control-colour message, so callers must not delete it.
HBRUSH WinePort::BrushOf(uint32_t color) {
  const COLORREF rgb = Resolve(color);
  auto it = brushes_.find(rgb);
  if (it != brushes_.end()) return it->second;
  HBRUSH b = CreateSolidBrush(rgb);
  brushes_[rgb] = b;
  return b;
}

// ---- Libraries and classes ----

bool WinePort::LoadControlLibrary(const std::string& path,
                                  HostInstance* instance, HostLinkFn* link,
                                  InitControlsFn* init, std::string* error) {
  HMODULE m = LoadLibraryA(path.c_str());
  if (m == nullptr) {
    *error = "cannot load " + path + " (platform error " +
             std::to_string(GetLastError()) + ")";
    return false;
  }
  *link = reinterpret_cast<HostLinkFn>(
      reinterpret_cast<void*>(GetProcAddress(m, kExportHostLink)));
  *init = reinterpret_cast<InitControlsFn>(
      reinterpret_cast<void*>(GetProcAddress(m, kExportInit)));
  // Both exports are required, and when both are absent the message names the link function. By
  // now *link and *init have been overwritten even on failure; only *instance is left untouched.
  if (*link == nullptr || *init == nullptr) {
    *error = path + " is not a control library: it lacks " +
             (*link == nullptr ? kExportHostLink : kExportInit);
    FreeLibrary(m);
    return false;
  }
  *instance = m;
  return true;
}

// Nothing is registered here, because control windows are created directly on the base class. The
// call only checks that the class exists, first among the system's classes, then among those of
// the library's instance.
bool WinePort::RegisterControlClass(const ControlClass& cls,
                                    std::string* error) {
  WNDCLASSA wc;
  if (!GetClassInfoA(nullptr, cls.base_class.c_str(), &wc) &&
      !GetClassInfoA(static_cast<HINSTANCE>(cls.instance),
                     cls.base_class.c_str(), &wc)) {
    *error = "the platform has no window class " + cls.base_class;
    return false;
  }
  return true;
}

// ---- Windows ----

uintptr_t WinePort::CreateFormWindow(Form& f) {
  // The form enters forms_ only after creation returns, so messages sent during creation get
  // default handling in FormMessage. The window starts hidden, and WS_CLIPCHILDREN keeps the
  // form's background fill off its controls. The map holds f's address, so the Form must stay in
  // place until DestroyWindow.
  HWND w = CreateWindowExA(0, kFormClass, f.caption.c_str(),
                           WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, f.left, f.top,
                           f.width, f.height, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
  if (w != nullptr) forms_[w] = &f;
  return reinterpret_cast<uintptr_t>(w);
}

LRESULT CALLBACK WinePort::CreationHook(int code, WPARAM w, LPARAM l) {
  WinePort* p = g_port;
  // The hook sees every window created on this thread, including any that a control creates inside
  // itself. Matching the creation parameter against creating_ picks out the control's own window.
  if (code == HCBT_CREATEWND && p != nullptr && p->creating_ != nullptr) {
    auto* cbt = reinterpret_cast<CBT_CREATEWNDA*>(l);
    if (cbt->lpcs->lpCreateParams == p->creating_) {
      HWND h = reinterpret_cast<HWND>(w);
      auto original = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
          h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlProc)));
      // The platform calls the hook before the window's first message, so ControlMessage finds
      // this entry and c.window is already set when creation messages reach Host::Dispatch.
      // Clearing creating_ makes the subclassing happen once.
      p->controls_[h] = Subclass{p->creating_, original};
      p->creating_->window = reinterpret_cast<uintptr_t>(h);
      p->creating_ = nullptr;
    }
  }
  return CallNextHookEx(nullptr, code, w, l);
}

uintptr_t WinePort::CreateControlWindow(Control& c) {
  const ControlClass& cls = *c.cls;
  // At design time a control paints nothing over what lies above it (the
  // selection's marks).
  const DWORD clip = host_->mode() == kModeDesign ? WS_CLIPSIBLINGS : 0;
  // Must be set before CreateWindowExA, since CreationHook runs inside that call.
  creating_ = &c;
  // WS_VISIBLE is masked out, so the control stays hidden until Show. The child identifier is the
  // low 16 bits of the handle: 0x12345 gives 0x2345. The last argument, &c, is what the hook
  // compares. The form's window must already exist as parent.
  HWND w = CreateWindowExA(
      0, cls.base_class.c_str(), "", (cls.window_style & ~WS_VISIBLE) | clip,
      c.std.left, c.std.top, c.std.width, c.std.height,
      reinterpret_cast<HWND>(c.form->window),
      reinterpret_cast<HMENU>(static_cast<uintptr_t>(c.handle & 0xFFFF)),
      GetModuleHandleA(nullptr), &c);
  // Clears the pointer also when creation failed before the hook could, so a later window cannot
  // be matched to this control.
  creating_ = nullptr;
  return reinterpret_cast<uintptr_t>(w);
}

void WinePort::DestroyWindow(uintptr_t window) {
  HWND w = reinterpret_cast<HWND>(window);
  // Erased first, so the form's destruction messages take the default path and no longer touch the
  // Form. For a control's window this does nothing; its entry in controls_ goes at WM_NCDESTROY.
  forms_.erase(w);
  ::DestroyWindow(w);
}

int32_t WinePort::Send(uintptr_t window, uint16_t message, HostWParam wparam,
                       HostLParam lparam) {
  return win16::SendMessage16(win16::To16(reinterpret_cast<HWND>(window)),
                              message, wparam, lparam);
}

// Calls the procedure saved by the creation hook, not the window's current one, so the message
// does not come back through ControlProc to Host::Dispatch. Gives 0 once the window has left
// controls_.
int32_t WinePort::CallClass(Control& c, uint16_t message, HostWParam wparam,
                            HostLParam lparam) {
  HWND w = reinterpret_cast<HWND>(c.window);
  auto it = controls_.find(w);
  if (it == controls_.end()) return 0;
  return win16::CallNative16(it->second.original, win16::To16(w), message,
                             wparam, lparam);
}

void WinePort::Move(uintptr_t window, int left, int top, int width,
                    int height) {
  MoveWindow(reinterpret_cast<HWND>(window), left, top, width, height, TRUE);
}

void WinePort::Show(uintptr_t window, bool visible) {
  ShowWindow(reinterpret_cast<HWND>(window), visible ? SW_SHOW : SW_HIDE);
}

void WinePort::Enable(uintptr_t window, bool enabled) {
  EnableWindow(reinterpret_cast<HWND>(window), enabled);
}

void WinePort::SetText(uintptr_t window, const std::string& text) {
  SetWindowTextA(reinterpret_cast<HWND>(window), text.c_str());
}

void WinePort::SetTabStop(uintptr_t window, bool stop) {
  HWND w = reinterpret_cast<HWND>(window);
  const LONG_PTR style = GetWindowLongPtrA(w, GWL_STYLE);
  SetWindowLongPtrA(w, GWL_STYLE,
                    stop ? style | WS_TABSTOP : style & ~WS_TABSTOP);
}

void WinePort::SetTabOrder(const std::vector<uintptr_t>& windows) {
  // Tab visits the children of a window in their order from the top.
  HWND after = HWND_TOP;
  for (uintptr_t window : windows) {
    HWND w = reinterpret_cast<HWND>(window);
    SetWindowPos(w, after, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Each window goes directly below the one before it: for A, B, C, A is put on top, B under A
    // and C under B.
    after = w;
  }
}

void WinePort::Invalidate(uintptr_t window) {
  InvalidateRect(reinterpret_cast<HWND>(window), nullptr, TRUE);
}

uintptr_t WinePort::MakeFont(const FontSpec& spec) {
  HDC screen = GetDC(nullptr);
  // A negative height asks for character height without internal leading. At 96 dots per inch, 12
  // points give -16, and 8 points give 10.67, rounded to -11.
  const int height = -MulDiv(spec.size, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  HFONT f =
      CreateFontA(height, 0, 0, 0, spec.bold ? FW_BOLD : FW_NORMAL, spec.italic,
                  spec.underline, spec.strike, DEFAULT_CHARSET,
                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                  DEFAULT_PITCH | FF_DONTCARE, spec.name.c_str());
  if (f == nullptr) return 0;
  // The handle is handed out in its 16-bit form; DeleteFont turns it back into the native one.
  return win16::Bits(win16::To16(f));
}

void WinePort::DeleteFont(uintptr_t font) {
  DeleteObject(win16::ToNative(static_cast<win16::Hfont16>(font)));
}

intptr_t WinePort::RunDialog(HostInstance instance, const char* template_name,
                             const void* dialog_proc, intptr_t start,
                             uintptr_t owner) {
  return win16::DialogBox16(
      static_cast<HINSTANCE>(instance), template_name,
      win16::To16(reinterpret_cast<HWND>(owner)),
      reinterpret_cast<win16::DlgProc16>(const_cast<void*>(dialog_proc)),
      start);
}

void WinePort::RunPopup(uintptr_t popup) {
  // The popup starts its work when shown, by a message it posts itself;
  // once the first message addressed to it has been handled, its work is
  // done and it goes (it would start again at its next showing).
  HWND p = reinterpret_cast<HWND>(popup);
  ShowWindow(p, SW_SHOW);
  const DWORD start = GetTickCount();
  // Two seconds is the limit if the popup never gets a message of its own. The unsigned
  // subtraction stays right when the tick count wraps to 0.
  while (IsWindow(p) && GetTickCount() - start < 2000) {
    MSG m;
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      // Waits at most 50 ms at a time, so the loop notices a vanished window or the time limit
      // even when no input comes.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      continue;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
    if (m.hwnd == p) break;
  }
  if (IsWindow(p)) ::DestroyWindow(p);
}

// With ms >= 0 messages are handled until that time has passed; with ms < 0 until the queue stays
// empty for 60 ms. WM_QUIT ends either form at once.
void WinePort::Pump(int ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG m;
    bool any = false;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      any = true;
      if (m.message == WM_QUIT) return;
      // IsDialogMessageA has already translated and dispatched a message it accepts, so
      // dispatching it again would deliver it twice.
      if (dialog_ != nullptr && IsDialogMessageA(dialog_, &m)) continue;
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    const DWORD spent = GetTickCount() - start;
    if (ms >= 0) {
      if (spent >= static_cast<DWORD>(ms)) return;
      // Waits only for the remainder: with ms 100 and 30 spent, at most 70. An earlier message
      // wakes it and the loop goes round again.
      MsgWaitForMultipleObjects(0, nullptr, FALSE,
                                static_cast<DWORD>(ms) - spent, QS_ALLINPUT);
    } else if (!any) {
      // Idle: done when nothing more arrives for a short while.
      if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 60, QS_ALLINPUT) ==
          WAIT_TIMEOUT) {
        return;
      }
    }
  }
}

// ---- Messages of control windows ----

LRESULT CALLBACK WinePort::ControlProc(HWND window, UINT m, WPARAM w,
                                       LPARAM l) {
  return g_port->ControlMessage(window, m, w, l);
}

LRESULT WinePort::ControlMessage(HWND window, UINT m, WPARAM w, LPARAM l) {
  auto it = controls_.find(window);
  if (it == controls_.end()) return DefWindowProcA(window, m, w, l);
  Control& c = *it->second.control;
  const bool design = host_->mode() == kModeDesign;
  if (design && design_ != nullptr) {
    // Calling every point client area makes presses on a border or scroll bar arrive as ordinary
    // mouse messages, which the next test passes to the design input.
    if (m == WM_NCHITTEST) return HTCLIENT;
    if (IsMouse(m)) {
      if (m == WM_SETCURSOR) {
        SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
        return TRUE;
      }
      // The casts through short keep the sign: a coordinate word of 0xFFFF is -1, not 65535, as
      // happens when the pointer is captured and leaves the window.
      POINT p{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
      MapWindowPoints(window, GetParent(window), &p, 1);
      return design_->OnMouse(&c, m, p);
    }
    if (m == WM_KEYDOWN || m == WM_CHAR) {
      design_->OnKey(m, w);
      return 0;
    }
  }
  // This is a window's last message. The entry must survive delivery, because CallClass looks it
  // up to reach the class's procedure; the original procedure is copied first because erasing
  // invalidates the iterator.
  if (m == WM_NCDESTROY) {
    const WNDPROC original = it->second.original;
    const LRESULT r = win16::Deliver16(win16::Receiver16{DeliverToControl, &c},
                                       window, m, w, l);
    controls_.erase(window);
    SetWindowLongPtrA(window, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(original));
    return r;
  }
  // A key's events come before what the control does with the key (a list
  // box's Click for the item it moves to); a press's after the control
  // has seen it, as the platform delivers them.
  const bool key = m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR;
  if (!design && key) RaiseInput(c, m, w, l);
  const LRESULT r = win16::Deliver16(win16::Receiver16{DeliverToControl, &c},
                                     window, m, w, l);
  // Either style bit repaints the whole window on any WM_SIZE, whichever dimension changed.
  if (m == WM_SIZE && (c.cls->class_style & (CS_HREDRAW | CS_VREDRAW))) {
    InvalidateRect(window, nullptr, TRUE);
  }
  // The control is used again after delivery, so it has to outlive the handling of its own
  // message.
  if (!design && !key) RaiseInput(c, m, w, l);
  return r;
}

void WinePort::RaiseInput(Control& c, UINT m, WPARAM w, LPARAM l) {
  HWND window = reinterpret_cast<HWND>(c.window);
  const int32_t x = static_cast<short>(LOWORD(l));
  const int32_t y = static_cast<short>(HIWORD(l));
  switch (m) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      if (m == WM_LBUTTONDOWN) pressed_ = window;
      const int32_t b = m == WM_LBUTTONDOWN ? 1 : m == WM_RBUTTONDOWN ? 2 : 4;
      host_->RaiseStandard(c, kEvMouseDown, {b, Shift(w), x, y});
      return;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      // A click needs the left press and release in the same window. pressed_ is cleared before
      // any event is raised, and the order is MouseUp, then Click.
      const bool click = m == WM_LBUTTONUP && pressed_ == window;
      if (m == WM_LBUTTONUP) pressed_ = nullptr;
      const int32_t b = m == WM_LBUTTONUP ? 1 : m == WM_RBUTTONUP ? 2 : 4;
      host_->RaiseStandard(c, kEvMouseUp, {b, Shift(w), x, y});
      if (click) host_->RaiseStandard(c, kEvClick, {});
      return;
    }
    // This message replaces the second WM_LBUTTONDOWN, so pressed_ is not set and the release that
    // follows raises MouseUp without another Click.
    case WM_LBUTTONDBLCLK:
      host_->RaiseStandard(c, kEvDblClick, {});
      return;
    case WM_MOUSEMOVE: {
      // Here the value combines all held buttons, so left and right together give 3; a press or
      // release reports just the one that changed.
      int32_t b = 0;
      if (w & MK_LBUTTON) b |= 1;
      if (w & MK_RBUTTON) b |= 2;
      if (w & MK_MBUTTON) b |= 4;
      host_->RaiseStandard(c, kEvMouseMove, {b, Shift(w), x, y});
      return;
    }
    case WM_KEYDOWN:
      host_->RaiseStandard(c, kEvKeyDown,
                           {static_cast<int32_t>(w), KeyShift()});
      return;
    case WM_KEYUP:
      host_->RaiseStandard(c, kEvKeyUp, {static_cast<int32_t>(w), KeyShift()});
      return;
    case WM_CHAR:
      host_->RaiseStandard(c, kEvKeyPress, {static_cast<int32_t>(w & 0xFF)});
      return;
    case WM_SETFOCUS:
      host_->RaiseStandard(c, kEvGotFocus, {});
      return;
    case WM_KILLFOCUS:
      host_->RaiseStandard(c, kEvLostFocus, {});
      return;
    default:
      return;
  }
}

// ---- Messages of the form ----

LRESULT CALLBACK WinePort::FormProc(HWND window, UINT m, WPARAM w, LPARAM l) {
  if (g_port == nullptr) return DefWindowProcA(window, m, w, l);
  return g_port->FormMessage(window, m, w, l);
}

LRESULT WinePort::FormMessage(HWND window, UINT m, WPARAM w, LPARAM l) {
  auto fit = forms_.find(window);
  Form* f = fit == forms_.end() ? nullptr : fit->second;
  // Reached during creation and after DestroyWindow has dropped the form.
  if (f == nullptr) return DefWindowProcA(window, m, w, l);
  const bool design = host_->mode() == kModeDesign && design_ != nullptr;
  // The control-colour messages are consecutive numbers; wParam is the device context and lParam
  // the child window. Windows not in controls_ keep the default colours.
  if (m >= WM_CTLCOLORMSGBOX && m <= WM_CTLCOLORSTATIC) {
    auto it = controls_.find(reinterpret_cast<HWND>(l));
    if (it == controls_.end()) return DefWindowProcA(window, m, w, l);
    const StandardValues& s = it->second.control->std;
    HDC dc = reinterpret_cast<HDC>(w);
    SetTextColor(dc, Resolve(s.fore_color));
    SetBkColor(dc, Resolve(s.back_color));
    SetBkMode(dc, OPAQUE);
    return reinterpret_cast<LRESULT>(BrushOf(s.back_color));
  }
  switch (m) {
    case WM_COMMAND: {
      auto it = controls_.find(reinterpret_cast<HWND>(l));
      if (it == controls_.end()) return 0;
      // Win32 puts the notification code in the high word of wParam and the window in lParam. The
      // 16-bit form leaves only the identifier in wParam and packs handle and code into lParam.
      const auto h16 = win16::Bits(win16::To16(reinterpret_cast<HWND>(l)));
      host_->Dispatch(*it->second.control, HM_COMMAND, LOWORD(w),
                      win16::MakeLong(h16, HIWORD(w)));
      return 0;
    }
    case WM_DRAWITEM:
      return TRUE;  // owner-drawn controls paint themselves
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(window, &r);
      FillRect(reinterpret_cast<HDC>(w), &r, BrushOf(f->back_color));
      return 1;
    }
    // Keeps the Form's position and size, frame included, in step with the window. The default
    // procedure must still run, since it produces WM_SIZE and WM_MOVE from this message.
    case WM_WINDOWPOSCHANGED: {
      RECT r;
      GetWindowRect(window, &r);
      f->left = r.left;
      f->top = r.top;
      f->width = r.right - r.left;
      f->height = r.bottom - r.top;
      return DefWindowProcA(window, m, w, l);
    }
    // Returning without the default handling keeps the window alive; only the flag changes, and
    // destroying it is left to DestroyWindow.
    case WM_CLOSE:
      f->closed = true;
      return 0;
    case WM_KEYDOWN:
      if (design) design_->OnKey(m, w);
      return 0;
    default:
      // The point is already in the form's client coordinates, so no mapping is needed.
      // WM_SETCURSOR goes to the default procedure, which sets the class's arrow.
      if (design && IsMouse(m) && m != WM_SETCURSOR) {
        POINT p{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
        return design_->OnMouse(nullptr, m, p);
      }
      return DefWindowProcA(window, m, w, l);
  }
}

}  // namespace host
