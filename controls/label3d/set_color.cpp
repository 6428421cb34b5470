// set_color.cpp - SETCOLOR, the colour dialog's procedure: a colour
// property of the label of PopupState shown as three sliders (100, 102,
// 104) and three number fields (101, 103, 105) for red, green and blue,
// with an owner-drawn sample (106), and written back through the host on
// OK.
//
// The sample brush is attached to the dialog as the window property under
// the integer atom 1 from initialisation until OK or Cancel. Messages that
// reach the dialog after that (an edit field losing the focus while the
// dialog goes, a last draw of the sample) find no brush and change nothing,
// so no brush outlives the dialog.
#include <cstdio>

#include "controls/interface/host_messages.h"
#include "controls/interface/host_operations.h"
#include "controls/label3d/colour_steps.h"
#include "controls/label3d/embosslbl.h"

namespace label3d {
namespace {

constexpr uint16_t kEditLostFocus = 0x0200;

constexpr int kRedBar = 100, kRedField = 101;
constexpr int kGreenBar = 102, kGreenField = 103;
constexpr int kBlueBar = 104, kBlueField = 105;
constexpr int kSample = 106;
constexpr int kBars[3] = {kRedBar, kGreenBar, kBlueBar};
constexpr int kFields[3] = {kRedField, kGreenField, kBlueField};

const char* const kBrushAtom = MAKEINTATOM(1);

HBRUSH SampleBrush(HWND dialog) {
  return static_cast<HBRUSH>(GetPropA(dialog, kBrushAtom));
}

// The fields as signed decimals, each cut to its low 8 bits; no number is 0.
uint32_t ReadFields(HWND dialog) {
  int v[3];
  for (int i = 0; i < 3; ++i) {
    BOOL ok = FALSE;
    v[i] = static_cast<int>(GetDlgItemInt(dialog, kFields[i], &ok, TRUE));
  }
  return JoinColour(v[0], v[1], v[2]);
}

void WriteField(HWND dialog, int field, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  SetDlgItemTextA(dialog, field, text);
}

// A new sample brush of the fields' colour, the sample repainted without
// erasing.
void ReplaceSampleBrush(HWND dialog) {
  const uint32_t colour = ReadFields(dialog);
  DeleteObject(SampleBrush(dialog));
  SetPropA(dialog, kBrushAtom, CreateSolidBrush(colour));
  InvalidateRect(GetDlgItem(dialog, kSample), nullptr, FALSE);
}

int16_t Initialise(HWND dialog) {
  int32_t value = 0;
  (void)HostGetProperty(g_popup.control, g_popup.property, &value);
  const COLORREF platform = PlatformColour(static_cast<uint32_t>(value));
  const Rgb rgb = SplitColour(platform);
  SetPropA(dialog, kBrushAtom,
           CreateSolidBrush(RGB(rgb.red, rgb.green, rgb.blue)));
  const int parts[3] = {rgb.red, rgb.green, rgb.blue};
  for (int i = 0; i < 3; ++i) {
    HWND bar = GetDlgItem(dialog, kBars[i]);
    SetScrollRange(bar, SB_CTL, 0, kColourLast, FALSE);
    SetScrollPos(bar, SB_CTL, parts[i], TRUE);
  }
  for (int i = 0; i < 3; ++i) WriteField(dialog, kFields[i], parts[i]);
  return 1;  // the focus goes to the first tab stop, the red field
}

void DrawSample(HWND dialog) {
  HBRUSH brush = SampleBrush(dialog);
  if (brush == nullptr) return;
  HWND sample = GetDlgItem(dialog, kSample);
  RECT r;
  GetWindowRect(sample, &r);
  HDC dc = GetDC(sample);
  HGDIOBJ old = SelectObject(dc, brush);
  Rectangle(dc, 0, 0, r.right - r.left, r.bottom - r.top);
  SelectObject(dc, old);
  ReleaseDC(sample, dc);
}

int16_t Command(HWND dialog, uint16_t id, uint16_t code) {
  if (code == kEditLostFocus) {
    if (SampleBrush(dialog) != nullptr) ReplaceSampleBrush(dialog);
    return 0;
  }
  if (id != IDOK && id != IDCANCEL) return 0;
  if (id == IDOK) {
    (void)HostSetProperty(g_popup.control, g_popup.property,
                          static_cast<HostLParam>(ReadFields(dialog)));
  }
  DeleteObject(SampleBrush(dialog));
  RemovePropA(dialog, kBrushAtom);
  if (id == IDOK) {
    InvalidateRect(win16::ToNative(win16::Hwnd16{g_popup.window}), nullptr,
                   TRUE);
  }
  EndDialog(dialog, 1);
  return 1;
}

int16_t Scroll(HWND dialog, uint16_t code, uint16_t thumb, HWND bar) {
  const int p = GetScrollPos(bar, SB_CTL);
  const int to = ScrollTo(code, p, thumb);
  if (to != p) SetScrollPos(bar, SB_CTL, to, TRUE);
  for (int i = 0; i < 3; ++i) {
    WriteField(dialog, kFields[i],
               GetScrollPos(GetDlgItem(dialog, kBars[i]), SB_CTL));
  }
  if (SampleBrush(dialog) != nullptr) ReplaceSampleBrush(dialog);
  return 0;
}

}  // namespace
}  // namespace label3d

extern "C" int16_t SETCOLOR(win16::Hwnd16 dialog16, uint16_t message,
                            win16::WParam16 wparam, win16::LParam16 lparam) {
  using namespace label3d;
  HWND dialog = win16::ToNative(dialog16);
  switch (message) {
    case kMsgInitDialog:
      return Initialise(dialog);
    case kMsgDrawItem:
      if (wparam == kSample) DrawSample(dialog);
      return 0;
    case kMsgCommand:
      return Command(dialog, wparam, win16::HighWord(lparam));
    case kMsgHScroll:
      return Scroll(dialog, wparam, win16::LowWord(lparam),
                    win16::ToNative(win16::Hwnd16{win16::HighWord(lparam)}));
    default:
      return 0;
  }
}
