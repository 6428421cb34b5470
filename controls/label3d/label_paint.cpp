// label_paint.cpp - LabelPaint: the label drawn whole, in a drawing context
// of the label's own window (not the one the begin of painting yields), in
// the colours its parent's control-colour answer sets.
//
// Every pen the paint makes is deleted before it returns; the objects the
// context held are selected back before it is released.
#include "controls/interface/host_messages.h"
#include "controls/interface/host_operations.h"
#include "controls/label3d/embosslbl.h"
#include "controls/label3d/label_layout.h"

namespace label3d {
namespace {

void DrawBevelLine(HDC dc, const BevelLine& l) {
  MoveToEx(dc, l.from.x, l.from.y, nullptr);
  LineTo(dc, l.corner.x, l.corner.y);
  LineTo(dc, l.to.x, l.to.y);
}

void DrawCaption(HDC dc, const char* text, RECT& r) {
  DrawTextA(dc, text, -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
}

}  // namespace

void LabelPaint(HostControl control, HostWindow window) {
  using win16::Bits;
  HWND hwnd = win16::ToNative(win16::Hwnd16{window});
  // 1. The data block and a context of the label's window.
  HDC dc = GetDC(hwnd);
  if (dc == nullptr) return;
  const HGDIOBJ first_pen = GetCurrentObject(dc, OBJ_PEN);
  const HGDIOBJ first_brush = GetCurrentObject(dc, OBJ_BRUSH);
  const HGDIOBJ first_font = GetCurrentObject(dc, OBJ_FONT);

  // 2. The parent sets the context's colours and answers a brush.
  const win16::LResult16 answer =
      win16::SendMessage16(win16::To16(GetParent(hwnd)), kCtlColorMessage,
                           Bits(win16::To16(dc)), win16::MakeLong(window, 0));
  HBRUSH brush = win16::ToNative(win16::Hbrush16{win16::LowWord(answer)});
  const LabelData& d = Data(control);

  // 3. The outline pen by Border, then the parent's brush.
  HPEN outline = d.border ? static_cast<HPEN>(GetStockObject(BLACK_PEN))
                          : CreatePen(PS_SOLID, 1, GetBkColor(dc));
  SelectObject(dc, outline);
  if (brush != nullptr) SelectObject(dc, brush);

  // 4. The rectangle, right and bottom edges excluded.
  Rectangle(dc, 0, 0, d.width, d.height);

  // 5. Without a border the outline pen goes.
  if (!d.border) {
    SelectObject(dc, GetStockObject(NULL_PEN));
    DeleteObject(outline);
  }

  // 6. The bevel: top and left, then bottom and right.
  if (d.border_width != 0) {
    HGDIOBJ light = GetStockObject(WHITE_PEN);
    HPEN dark = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
    SelectObject(dc, d.raised ? light : dark);
    for (int i = 1; i <= d.border_width; ++i)
      DrawBevelLine(dc, BevelTopLeft(d.width, d.height, i));
    SelectObject(dc, d.raised ? dark : light);
    if (!d.raised) DeleteObject(dark);
    for (int i = 1; i <= d.border_width; ++i)
      DrawBevelLine(dc, BevelBottomRight(d.width, d.height, i));
    if (d.raised) {
      SelectObject(dc, GetStockObject(NULL_PEN));
      DeleteObject(dark);
    }
  }

  // 7. The caption, with its shadow one pixel up and left.
  if (d.caption != 0) {
    if (d.font != 0) SelectObject(dc, win16::ToNative(win16::Hfont16{d.font}));
    const char* text = HostDerefString(d.caption);
    SIZE extent{};
    GetTextExtentPoint32A(dc, text, lstrlenA(text), &extent);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    const CaptionRect at =
        PlaceCaption(d, extent.cx, tm.tmAscent + tm.tmDescent);
    RECT r{at.left, at.top, at.right, at.bottom};
    if (d.text_shadow) {
      const COLORREF text_colour = GetTextColor(dc);
      SetBkMode(dc, OPAQUE);
      SetTextColor(dc, PlatformColour(d.text_shadow_col));
      OffsetRect(&r, -1, -1);
      DrawCaption(dc, text, r);
      OffsetRect(&r, 1, 1);
      SetTextColor(dc, text_colour);
      SetBkMode(dc, TRANSPARENT);
    }
    DrawCaption(dc, text, r);
  }

  // 8. The context goes back as it came.
  SelectObject(dc, first_pen);
  SelectObject(dc, first_brush);
  SelectObject(dc, first_font);
  ReleaseDC(hwnd, dc);
}

}  // namespace label3d
