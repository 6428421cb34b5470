// The demonstration window (demo_window.h). Its procedure is written in the
// 16-bit form, as the controls' procedures are: it sees the converted
// messages and reports them before default processing.
#include "platform/win16/demo/demo_window.h"

#include <cstdio>
#include <initializer_list>

namespace demo {
namespace {

using namespace win16;

// Set before the window is made, because messages already arrive during its creation. One target
// serves all demo windows: a later CreateDemoWindow redirects the reports of earlier ones.
Report report_to = nullptr;
// Handed out as the answer to the control-colour message and used after the procedure has
// returned, so it has to outlive the call. It also marks that the one-time setup has been entered.
HBRUSH edit_ground = nullptr;
HFONT text_font = nullptr;

void Say(const char* format, unsigned a, unsigned b, unsigned c) {
  char line[128];
  std::snprintf(line, sizeof line, format, a, b, c);
  if (report_to) report_to(line);
}

HWND Child(HWND parent, const char* cls, const char* text, DWORD style,
           const RECT& r, int id) {
  return CreateWindowExA(
      0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
      r.right - r.left, r.bottom - r.top, parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
      reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(parent, GWLP_HINSTANCE)),
      nullptr);
}

void Create(HWND w) {
  Child(w, "BUTTON", "Push", BS_PUSHBUTTON | WS_TABSTOP, kButtonRect,
        kButtonId);
  HWND list = Child(w, "LISTBOX", "", LBS_NOTIFY | WS_VSCROLL | WS_BORDER,
                    kListRect, kListId);
  for (const char* item :
       {"Apple", "banana", "Cherry", "date", "Elder", "fig", "Grape"})
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  Child(w, "EDIT", "", WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, kEditRect,
        kEditId);
  HWND bar = Child(w, "SCROLLBAR", "", SBS_HORZ, kScrollRect, kScrollId);
  SetScrollRange(bar, SB_CTL, 0, kScrollMax, FALSE);
  Child(w, "BUTTON", "", BS_OWNERDRAW, kOwnerDrawRect, kOwnerDrawId);
}

void DrawItem(const DrawItem16& d) {
  char line[160];
  std::snprintf(
      line, sizeof line,
      "drawitem id=%u type=%u action=%u window=%u dc=%u rect=%d,%d,%d,%d",
      d.ctl_id, d.ctl_type, d.item_action, Bits(d.item), Bits(d.dc),
      d.rect.left, d.rect.top, d.rect.right, d.rect.bottom);
  if (report_to) report_to(line);
  RECT r{d.rect.left, d.rect.top, d.rect.right, d.rect.bottom};
  HBRUSH fill = CreateSolidBrush(kOwnerDrawColour);
  FillRect(ToNative(d.dc), &r, fill);
  DeleteObject(fill);
}

void Paint(HWND w) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  FillRect(dc, &kPaintRect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HBRUSH fill = CreateSolidBrush(kFillColour);
  // The previous brush and pen are kept to be put back below: a pen or brush must not be deleted
  // while it is selected into a drawing context.
  HGDIOBJ old_brush = SelectObject(dc, fill);
  HGDIOBJ old_pen = SelectObject(dc, GetStockObject(BLACK_PEN));
  // Right and bottom edges are exclusive: the box covers x from 150 to 199 and y from 80 to 109.
  Rectangle(dc, kBoxRect.left, kBoxRect.top, kBoxRect.right, kBoxRect.bottom);
  HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  // What this returns is the stock black pen, which needs no deletion, so it is not kept; old_pen
  // still holds the context's first pen.
  SelectObject(dc, red);
  MoveToEx(dc, kLineFrom.x, kLineFrom.y, nullptr);
  LineTo(dc, kLineTo.x, kLineTo.y);
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(red);
  DeleteObject(fill);
  HGDIOBJ old_font = SelectObject(dc, text_font);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  RECT text = kTextRect;
  DrawTextA(dc, kText, -1, &text, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  SelectObject(dc, old_font);
  EndPaint(w, &ps);
}

void Scroll(Hwnd16 bar16, std::uint16_t code, std::uint16_t position) {
  HWND bar = ToNative(bar16);
  int p = GetScrollPos(bar, SB_CTL);
  switch (code) {
    case SB_LINELEFT:
      p -= 1;
      break;
    case SB_LINERIGHT:
      p += 1;
      break;
    case SB_PAGELEFT:
      p -= 16;
      break;
    case SB_PAGERIGHT:
      p += 16;
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      p = position;
      break;
    default:
      return;
  }
  SetScrollPos(bar, SB_CTL, p < 0 ? 0 : p > kScrollMax ? kScrollMax : p, TRUE);
}

LResult16 DemoProc(Hwnd16 w, std::uint16_t m, WParam16 wp, LParam16 lp) {
  switch (m) {
    case WM_CREATE:
      Create(ToNative(w));
      return 0;
    case msg::kCommand:
      Say("command id=%u window=%u code=%u", wp, LowWord(lp), HighWord(lp));
      break;
    case msg::kHScroll:
      Say("hscroll code=%u position=%u window=%u", wp, LowWord(lp),
          HighWord(lp));
      Scroll(Hwnd16{HighWord(lp)}, wp, LowWord(lp));
      return 0;
    case msg::kCtlColor:
      Say("ctlcolor dc=%u window=%u kind=%u", wp, LowWord(lp), HighWord(lp));
      if (HighWord(lp) == CTLCOLOR_EDIT) {
        SetBkColor(ToNative(Hdc16{wp}), kEditGround);
        return Bits(To16(edit_ground));
      }
      break;
    case msg::kDrawItem:
      DrawItem(*reinterpret_cast<const DrawItem16*>(lp));
      return 1;
    case WM_PAINT:
      Paint(ToNative(w));
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      if (m >= msg::kUser) {
        Say("user message=%u wparam=%u lparam=%u", m, wp,
            static_cast<unsigned>(lp));
        return 0;
      }
      break;
  }
  return DefWindowProc16(w, m, wp, lp);
}

}  // namespace

HWND CreateDemoWindow(HINSTANCE instance, Report report, int x, int y) {
  report_to = report;
  if (!edit_ground) {
    edit_ground = CreateSolidBrush(kEditGround);
    // 8 points at the display's 96 dots an inch.
    text_font =
        CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                    VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
    WndClass16 wc;
    wc.proc = DemoProc;
    wc.instance = instance;
    wc.cursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.background = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.name = kClassName;
    if (!RegisterClass16(wc)) return nullptr;
  }
  RECT r{0, 0, 320, 200};
  AdjustWindowRect(&r, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, FALSE);
  HWND w = CreateWindowExA(
      0, kClassName, kCaption, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, x, y,
      r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance, nullptr);
  if (w) {
    ShowWindow(w, SW_SHOW);
    UpdateWindow(w);
  }
  return w;
}

}  // namespace demo
