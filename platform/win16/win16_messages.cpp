// Messages between the 16-bit form and the platform's, both ways.
//
// A conversion may need room for a record or buffer in the other form (the
// draw-item record, the selected-items buffer); a Scratch on the caller's
// stack holds it for the length of one call, and the After step copies what
// the receiver wrote back into the sender's buffer.
//
// Invariant: the innermost Delivery is the platform message that
// 16-bit code is handling now. CallNative16 with exactly its 16-bit form hands
// on the platform's own parameters, and an answer from there that comes back
// unchanged is returned whole.
#include <array>
#include <cstring>
#include <vector>

#include "platform/win16/win16.h"

namespace win16 {
namespace {

struct Scratch {
  DrawItem16 item16{};
  DRAWITEMSTRUCT item{};
  std::vector<std::uint16_t> positions16;
  std::vector<int> positions;
};

struct Delivery {
  HWND native_window;
  Hwnd16 window;
  std::uint16_t message;
  WParam16 wparam;
  LParam16 lparam;
  UINT native_message;
  WPARAM native_wparam;
  LPARAM native_lparam;
  bool passed_on = false;
  LRESULT native_answer = 0;
  LResult16 answer = 0;
  Delivery* outer = nullptr;
};

Delivery* innermost = nullptr;

constexpr UINT kListBoxNativeFirst = LB_ADDSTRING;   // 0x0180
constexpr UINT kListBoxNativeLast = LB_SETITEMDATA;  // 0x019A
constexpr std::uint16_t kListBoxSpan = kListBoxNativeLast - kListBoxNativeFirst;

// List box requests by offset from the first (add item): which take an
// address as second parameter.
bool ListBoxTakesAddress(unsigned offset) {
  switch (offset + kListBoxNativeFirst) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
    case LB_GETTEXT:
    case LB_SELECTSTRING:
    case LB_DIR:
    case LB_FINDSTRING:
    case LB_GETSELITEMS:
    case LB_SETTABSTOPS:
    case LB_ADDFILE:
    case LB_GETITEMRECT:
      return true;
    default:
      return false;
  }
}

// The answer is kept for the last window seen with the same low bits: a
// window's class never changes, and a new window with those bits has another
// full handle.
bool IsListBox(HWND window) {
  struct Known {
    HWND window;
    bool list_box;
  };
  static std::array<Known, 0x10000> known{};
  Known& k = known[LOWORD(reinterpret_cast<std::uintptr_t>(window))];
  if (k.window != window) {
    char name[16];
    UINT n = RealGetWindowClassA(window, name, sizeof name);
    k = {window, n > 0 && (lstrcmpiA(name, "ListBox") == 0 ||
                           lstrcmpiA(name, "ComboLBox") == 0)};
  }
  return k.list_box;
}

LPARAM SignExtend16(std::uint16_t v) { return static_cast<std::int16_t>(v); }
LPARAM SignExtend32(LParam16 v) {
  return static_cast<std::int32_t>(v & 0xFFFFFFFF);
}

std::int16_t Clamp16(LONG v) {
  return static_cast<std::int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// --- Platform form to 16-bit form ------------------------------------------

struct Form16 {
  std::uint16_t message;
  WParam16 wparam;
  LParam16 lparam;
};

Form16 To16Form(UINT m, WPARAM w, LPARAM l, Scratch& s) {
  auto window_bits = [](LPARAM h) {
    return Bits(To16(reinterpret_cast<HWND>(h)));
  };
  switch (m) {
    case WM_COMMAND:
      return {msg::kCommand, LOWORD(w), MakeLong(window_bits(l), HIWORD(w))};
    case WM_HSCROLL:
    case WM_VSCROLL:
      return {static_cast<std::uint16_t>(m), LOWORD(w),
              MakeLong(HIWORD(w), window_bits(l))};
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return {msg::kCtlColor, Bits(To16(reinterpret_cast<HDC>(w))),
              MakeLong(window_bits(l),
                       static_cast<std::uint16_t>(m - WM_CTLCOLORMSGBOX))};
    case WM_ERASEBKGND:
      return {static_cast<std::uint16_t>(m),
              Bits(To16(reinterpret_cast<HDC>(w))), l};
    case WM_DRAWITEM: {
      const auto& d = *reinterpret_cast<const DRAWITEMSTRUCT*>(l);
      s.item16 =
          DrawItem16{static_cast<std::uint16_t>(d.CtlType),
                     static_cast<std::uint16_t>(d.CtlID),
                     static_cast<std::uint16_t>(d.itemID),
                     static_cast<std::uint16_t>(d.itemAction),
                     static_cast<std::uint16_t>(d.itemState),
                     To16(d.hwndItem),
                     To16(d.hDC),
                     Rect16{Clamp16(d.rcItem.left), Clamp16(d.rcItem.top),
                            Clamp16(d.rcItem.right), Clamp16(d.rcItem.bottom)},
                     static_cast<std::uint32_t>(d.itemData)};
      return {msg::kDrawItem, LOWORD(w), reinterpret_cast<LParam16>(&s.item16)};
    }
    case WM_SETFONT:
      return {msg::kSetFont, Bits(To16(reinterpret_cast<HFONT>(w))), LOWORD(l)};
    case WM_INITDIALOG:
      return {msg::kInitDialog, window_bits(static_cast<LPARAM>(w)), l};
    default:
      break;
  }
  if (m >= kListBoxNativeFirst && m <= kListBoxNativeLast) {
    auto m16 = static_cast<std::uint16_t>(msg::kListBoxFirst +
                                          (m - kListBoxNativeFirst));
    if (m == LB_GETSELITEMS) {
      s.positions16.assign(static_cast<std::uint16_t>(w), 0);
      return {m16, LOWORD(w), reinterpret_cast<LParam16>(s.positions16.data())};
    }
    if (m == LB_SETSEL) return {m16, LOWORD(w), LOWORD(l)};
    if (ListBoxTakesAddress(m - kListBoxNativeFirst))
      return {m16, LOWORD(w), l};
    return {m16, LOWORD(w), SignExtend32(l)};
  }
  return {static_cast<std::uint16_t>(m), LOWORD(w), l};
}

// After a 16-bit receiver answered: what it wrote goes back to the platform's
// buffer, and the answer takes the platform's form.
LRESULT AnswerToNative(UINT m, LPARAM l, LResult16 answer, Scratch& s) {
  if (m == LB_GETSELITEMS) {
    auto* out = reinterpret_cast<int*>(l);
    for (std::size_t i = 0;
         i < s.positions16.size() && static_cast<LResult16>(i) < answer; ++i)
      out[i] = static_cast<std::int16_t>(s.positions16[i]);
  }
  switch (m) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return reinterpret_cast<LRESULT>(ToNative(Hbrush16{LowWord(answer)}));
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(ToNative(Hfont16{LowWord(answer)}));
    default:
      return answer;
  }
}

// --- 16-bit form to platform form ------------------------------------------

struct NativeForm {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};

NativeForm ToNativeForm(HWND window, std::uint16_t m, WParam16 w, LParam16 l,
                        Scratch& s) {
  auto window_of = [](std::uint16_t bits) {
    return reinterpret_cast<LPARAM>(ToNative(Hwnd16{bits}));
  };
  switch (m) {
    case msg::kCommand:
      return {WM_COMMAND, MAKEWPARAM(w, HighWord(l)), window_of(LowWord(l))};
    case msg::kHScroll:
    case msg::kVScroll:
      return {m, MAKEWPARAM(w, LowWord(l)), window_of(HighWord(l))};
    case msg::kCtlColor: {
      UINT kind = HighWord(l);
      if (kind > CTLCOLOR_STATIC) break;
      return {WM_CTLCOLORMSGBOX + kind,
              reinterpret_cast<WPARAM>(ToNative(Hdc16{w})),
              window_of(LowWord(l))};
    }
    case WM_ERASEBKGND:
      return {m, reinterpret_cast<WPARAM>(ToNative(Hdc16{w})), l};
    case msg::kDrawItem: {
      const auto& d = *reinterpret_cast<const DrawItem16*>(l);
      s.item = DRAWITEMSTRUCT{
          d.ctl_type,
          d.ctl_id,
          d.item_id,
          d.item_action,
          d.item_state,
          ToNative(d.item),
          ToNative(d.dc),
          RECT{d.rect.left, d.rect.top, d.rect.right, d.rect.bottom},
          d.item_data};
      return {WM_DRAWITEM, w, reinterpret_cast<LPARAM>(&s.item)};
    }
    case msg::kSetFont:
      return {WM_SETFONT, reinterpret_cast<WPARAM>(ToNative(Hfont16{w})),
              LowWord(l)};
    case msg::kInitDialog:
      return {WM_INITDIALOG, static_cast<WPARAM>(window_of(w)), l};
    default:
      break;
  }
  if (m >= msg::kListBoxFirst && m <= msg::kListBoxFirst + kListBoxSpan &&
      IsListBox(window)) {
    unsigned offset = m - msg::kListBoxFirst;
    UINT native = kListBoxNativeFirst + offset;
    if (native == LB_GETSELITEMS) {
      s.positions.assign(w, 0);
      return {native, w, reinterpret_cast<LPARAM>(s.positions.data())};
    }
    auto wide = static_cast<WPARAM>(SignExtend16(w));
    if (native == LB_SETSEL) return {native, wide, SignExtend16(LowWord(l))};
    if (ListBoxTakesAddress(offset)) return {native, wide, l};
    return {native, wide, SignExtend32(l)};
  }
  return {m, w, l};
}

LResult16 AnswerTo16(const NativeForm& f, LParam16 l16, LRESULT answer,
                     Scratch& s) {
  switch (f.message) {
    case LB_GETSELITEMS: {
      auto* out = reinterpret_cast<std::uint16_t*>(l16);
      for (std::size_t i = 0;
           i < s.positions.size() && static_cast<LRESULT>(i) < answer; ++i)
        out[i] = static_cast<std::uint16_t>(s.positions[i]);
      break;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return Bits(To16(reinterpret_cast<HBRUSH>(answer)));
    case WM_GETFONT:
      return Bits(To16(reinterpret_cast<HFONT>(answer)));
    default:
      break;
  }
  return static_cast<LResult16>(answer);
}

// The platform's own parameters when 16-bit code hands on the message it is
// handling, unchanged; null otherwise.
Delivery* Unchanged(Hwnd16 window, std::uint16_t m, WParam16 w, LParam16 l) {
  Delivery* d = innermost;
  if (d && d->window == window && d->message == m && d->wparam == w &&
      d->lparam == l)
    return d;
  return nullptr;
}

// The platform window of a 16-bit one that a request is made to: a window
// whose message is being delivered is alive and its full handle known, which
// spares asking the platform (the common case: a procedure passing its own
// window's messages on).
HWND Target(Hwnd16 window) {
  for (Delivery* d = innermost; d; d = d->outer) {
    if (d->window == window) return d->native_window;
  }
  return ToNative(window);
}

template <class Call>
LResult16 ToPlatform(Hwnd16 window, std::uint16_t m, WParam16 w, LParam16 l,
                     Call call) {
  if (Delivery* d = Unchanged(window, m, w, l)) {
    NativeForm f{d->native_message, d->native_wparam, d->native_lparam};
    LRESULT answer = call(d->native_window, f);
    Scratch unused;
    LResult16 answer16 = AnswerTo16(f, l, answer, unused);
    d->passed_on = true;
    d->native_answer = answer;
    d->answer = answer16;
    return answer16;
  }
  Scratch s;
  HWND target = Target(window);
  NativeForm f = ToNativeForm(target, m, w, l, s);
  return AnswerTo16(f, l, call(target, f), s);
}

}  // namespace

LRESULT Deliver16(Receiver16 receiver, HWND window, UINT m, WPARAM w,
                  LPARAM l) {
  Scratch s;
  Form16 f = To16Form(m, w, l, s);
  Delivery d{window, To16(window), f.message, f.wparam, f.lparam, m, w, l};
  d.outer = innermost;
  innermost = &d;
  LResult16 answer =
      receiver.call(receiver.context, d.window, f.message, f.wparam, f.lparam);
  innermost = d.outer;
  if (d.passed_on && answer == d.answer) return d.native_answer;
  return AnswerToNative(m, l, answer, s);
}

LRESULT Deliver16(WndProc16 proc, HWND window, UINT m, WPARAM w, LPARAM l) {
  Receiver16 r{
      [](void* p, Hwnd16 h, std::uint16_t m16, WParam16 w16, LParam16 l16) {
        return reinterpret_cast<WndProc16>(p)(h, m16, w16, l16);
      },
      reinterpret_cast<void*>(proc)};
  return Deliver16(r, window, m, w, l);
}

LResult16 CallNative16(WNDPROC proc, Hwnd16 window, std::uint16_t m, WParam16 w,
                       LParam16 l) {
  return ToPlatform(window, m, w, l, [&](HWND target, const NativeForm& f) {
    return CallWindowProcA(proc, target, f.message, f.wparam, f.lparam);
  });
}

LResult16 SendMessage16(Hwnd16 window, std::uint16_t m, WParam16 w,
                        LParam16 l) {
  return ToPlatform(window, m, w, l, [&](HWND target, const NativeForm& f) {
    return SendMessageA(target, f.message, f.wparam, f.lparam);
  });
}

LResult16 DefWindowProc16(Hwnd16 window, std::uint16_t m, WParam16 w,
                          LParam16 l) {
  return CallNative16(DefWindowProcA, window, m, w, l);
}

bool PostMessage16(Hwnd16 window, std::uint16_t m, WParam16 w, LParam16 l) {
  Scratch s;
  HWND target = Target(window);
  NativeForm f = ToNativeForm(target, m, w, l, s);
  if (f.message == WM_DRAWITEM || f.message == LB_GETSELITEMS) return false;
  return PostMessageA(target, f.message, f.wparam, f.lparam) != FALSE;
}

}  // namespace win16
