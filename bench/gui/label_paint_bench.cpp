// label_paint_bench.cpp - painting a Label3D through the host against the
// platform drawing the same picture straight, in one run.
//
// Workload: a 160 by 40 label, raised, bordered, a 2-pixel bevel, a
// centred caption with a shadow, painted 20,000 times.
//  - Label3D: the Raised property written through the host as a user's
//    program writes it (Host::SetProperty); the label repaints at once, so
//    each write is one whole LabelPaint (a drawing context of its own, the
//    form's control-colour answer, pens, rectangle, bevel, two captions).
//  - Peer: the same drawing made straight on a child window of the same
//    size: the same kind of context, colours, font (MS Sans Serif 8, which
//    the host gives the label too), rectangle, lines and two
//    DrawText calls, with no host, no control procedure and no 16-bit layer.
// The ratio is Label3D's time over the peer's.
//
// Run, with the session's display (one line):
//   scripts/gui-session --state build/release/gui-session run --
//   wine build/release/win/label_paint_bench.exe.so [paints]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/form_file.h"
#include "host/host.h"
#include "host/wine_port.h"
#include "testing/gui/gui_test_tools.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 160, kHeight = 40;
constexpr char kCaption[] = "Shadowed caption";

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

void PeerPaint(HWND w, HBRUSH brush, HFONT font) {
  HDC dc = GetDC(w);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, RGB(192, 192, 192));
  SetBkMode(dc, OPAQUE);
  HGDIOBJ old_pen = SelectObject(dc, GetStockObject(BLACK_PEN));
  HGDIOBJ old_brush = SelectObject(dc, brush);
  Rectangle(dc, 0, 0, kWidth, kHeight);
  HPEN dark = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
  SelectObject(dc, GetStockObject(WHITE_PEN));
  for (int i = 1; i <= 2; ++i) {
    MoveToEx(dc, kWidth - i - 1, i, nullptr);
    LineTo(dc, i, i);
    LineTo(dc, i, kHeight - i);
  }
  SelectObject(dc, dark);
  for (int i = 1; i <= 2; ++i) {
    MoveToEx(dc, i + 1, kHeight - i - 1, nullptr);
    LineTo(dc, kWidth - i - 1, kHeight - i - 1);
    LineTo(dc, kWidth - i - 1, i);
  }
  SelectObject(dc, GetStockObject(NULL_PEN));
  DeleteObject(dark);
  HGDIOBJ old_font = SelectObject(dc, font);
  SIZE s;
  GetTextExtentPoint32A(dc, kCaption, lstrlenA(kCaption), &s);
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  RECT r{(kWidth - s.cx) / 2, (kHeight - tm.tmHeight) / 2 + 1, 0, 0};
  r.right = r.left + s.cx;
  r.bottom = r.top + tm.tmHeight;
  OffsetRect(&r, -1, -1);
  SetTextColor(dc, RGB(255, 255, 255));
  DrawTextA(dc, kCaption, -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  OffsetRect(&r, 1, 1);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  DrawTextA(dc, kCaption, -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  SelectObject(dc, old_font);
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  ReleaseDC(w, dc);
}

double Peer(int paints) {
  HWND frame = CreateWindowA("STATIC", "peer", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                             400, 20, 240, 120, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
  // A window class of its own, as plain as the label's (no parent's
  // context, no painting of its own).
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "LabelPeer";
  RegisterClassA(&wc);
  HWND w = CreateWindowA("LabelPeer", "", WS_CHILD | WS_VISIBLE, 10, 10, kWidth,
                         kHeight, frame, nullptr, GetModuleHandleA(nullptr),
                         nullptr);
  HBRUSH brush = CreateSolidBrush(RGB(192, 192, 192));
  HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0,
                           0, 0, "MS Sans Serif");
  gui_test::Pump(100);
  const auto start = Clock::now();
  for (int i = 0; i < paints; ++i) PeerPaint(w, brush, font);
  GdiFlush();
  const double seconds = Seconds(start);
  DeleteObject(font);
  DeleteObject(brush);
  DestroyWindow(frame);
  return seconds;
}

double ThroughTheHost(int paints) {
  host::WinePort port;
  host::Host h(&port, kModeRun);
  port.SetHost(&h);
  h.SetLibraryFolders({gui_test::ProgramFolder()});
  const std::string form =
      "Library \"embosslbl\"\n"
      "Begin Form Main\n"
      "  BackColor = &H00C0C0C0\n"
      "  Begin Label3D Label1\n"
      "    Left = 10\n    Top = 10\n    Width = 160\n    Height = 40\n"
      "    BackColor = &H00C0C0C0\n    ForeColor = &H00000000\n"
      "    Caption = \"Shadowed caption\"\n"
      "    FontName = \"MS Sans Serif\"\n    FontSize = 8\n"
      "    AlignHor = 1\n    AlignVert = 1\n"
      "    TextShadow = True\n    TextShadowCol = &H00FFFFFF\n"
      "  End\n"
      "End\n";
  host::FormDocument doc;
  host::Form* f = nullptr;
  std::string error;
  if (!host::ReadForm(form, &doc, &error) ||
      !h.LoadForm(doc, gui_test::ProgramFolder(), &f, &error)) {
    std::fprintf(stderr, "label_paint_bench: %s\n", error.c_str());
    return -1;
  }
  host::Control* c = h.FindControl(*f, "Label1");
  const int raised = c->cls->FindProperty("Raised");
  port.Pump(100);
  const auto start = Clock::now();
  for (int i = 0; i < paints; ++i) {
    if (h.SetProperty(*c, raised, nullptr, host::Literal::Number(-1), true) !=
        0)
      return -1;
  }
  GdiFlush();
  const double seconds = Seconds(start);
  h.UnloadForm(f);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int paints = argc > 1 ? std::atoi(argv[1]) : 20000;
  if (paints < 1) {
    std::fprintf(stderr, "label_paint_bench: paints must be 1 or more\n");
    return 2;
  }
  const double peer = Peer(paints);
  const double ours = ThroughTheHost(paints);
  if (peer < 0 || ours < 0) {
    std::fprintf(stderr, "label_paint_bench: a run failed\n");
    return 1;
  }
  std::printf("paints of a 160 x 40 label: %d\n", paints);
  std::printf("platform, drawn straight:       %8.3f s  %7.2f us/paint\n", peer,
              peer * 1e6 / paints);
  std::printf("Label3D, through the host:      %8.3f s  %7.2f us/paint\n", ours,
              ours * 1e6 / paints);
  std::printf("ratio Label3D / platform: %.2f\n", ours / peer);
  return 0;
}
