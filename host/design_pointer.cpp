// design_pointer.cpp - selecting, moving and sizing with the pointer.
#include "host/design_pointer.h"

#include <algorithm>
#include <utility>

#include "controls/interface/control_model.h"

namespace host {
namespace {

constexpr int kGrip = 6;
constexpr char kMarkClass[] = "HostMark";

// A piece of the selection's marks: black, and transparent to the pointer
// (a press goes to what lies under it).
LRESULT CALLBACK MarkProc(HWND window, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NCHITTEST) return HTTRANSPARENT;
  return DefWindowProcA(window, m, w, l);
}

// The grip: 5 by 5 pixels beyond the bottom-right corner.
RECT GripOf(const Control& c) {
  const StandardValues& s = c.std;
  const int right = s.left + s.width, bottom = s.top + s.height;
  return RECT{right, bottom, right + 5, bottom + 5};
}

}  // namespace

DesignPointer::DesignPointer(Host* host, WinePort* port, Listener* listener)
    : host_(host), port_(port), listener_(listener) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = MarkProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = kMarkClass;
  RegisterClassA(&wc);
}

void DesignPointer::SetForm(Form* form) {
  form_ = form;
  selected_ = nullptr;
  dragging_ = false;
  // The marks of the form before went with its window.
  for (HWND& mark : marks_) {
    mark = CreateWindowExA(0, kMarkClass, "", WS_CHILD | WS_CLIPSIBLINGS, 0, 0,
                           0, 0, reinterpret_cast<HWND>(form->window), nullptr,
                           GetModuleHandleA(nullptr), nullptr);
  }
}

void DesignPointer::Select(Control* c) {
  selected_ = c;
  listener_->Selected(c);
  PlaceMarks();
}

void DesignPointer::PlaceMarks() {
  if (selected_ == nullptr) {
    for (HWND mark : marks_) ShowWindow(mark, SW_HIDE);
    return;
  }
  // A frame 2 pixels wide around the control, and the grip.
  const StandardValues& s = selected_->std;
  const RECT r{s.left - 2, s.top - 2, s.left + s.width + 2,
               s.top + s.height + 2};
  const RECT grip = GripOf(*selected_);
  const RECT pieces[kMarks] = {
      {r.left, r.top, r.right, r.top + 2},
      {r.left, r.bottom - 2, r.right, r.bottom},
      {r.left, r.top, r.left + 2, r.bottom},
      {r.right - 2, r.top, r.right, r.bottom},
      grip,
  };
  for (int i = 0; i < kMarks; ++i) {
    const RECT& p = pieces[i];
    SetWindowPos(marks_[i], HWND_TOP, p.left, p.top, p.right - p.left,
                 p.bottom - p.top, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  }
}

LRESULT DesignPointer::OnMouse(Control* c, UINT message, POINT point) {
  switch (message) {
    case WM_LBUTTONDOWN:
      Press(c, point);
      return 0;
    case WM_MOUSEMOVE:
      Drag(point);
      return 0;
    case WM_LBUTTONUP:
      Release();
      return 0;
    default:
      return 0;
  }
}

void DesignPointer::Press(Control* c, POINT point) {
  // The grip is drawn outside the control's corner, on the form: a press
  // on it sizes the selected control, whatever lies under it.
  RECT grip{};
  if (selected_ != nullptr) grip = GripOf(*selected_);
  const bool on_grip = selected_ != nullptr && PtInRect(&grip, point);
  if (on_grip) c = selected_;
  if (c == nullptr) {
    Select(nullptr);
    return;
  }
  if (c != selected_) Select(c);
  const StandardValues& s = c->std;
  start_ = RECT{s.left, s.top, s.left + s.width, s.top + s.height};
  from_ = point;
  dragging_ = true;
  moved_ = false;
  sizing_ = on_grip || (point.x >= start_.right - kGrip &&
                        point.y >= start_.bottom - kGrip);
  SetCapture(reinterpret_cast<HWND>(c->window));
}

void DesignPointer::Drag(POINT point) {
  if (!dragging_ || selected_ == nullptr) return;
  const int dx = point.x - from_.x, dy = point.y - from_.y;
  RECT r = start_;
  if (sizing_) {
    r.right = std::max(r.left + 4, r.right + dx);
    r.bottom = std::max(r.top + 4, r.bottom + dy);
  } else {
    OffsetRect(&r, dx, dy);
  }
  moved_ = moved_ || !EqualRect(&r, &start_);
  port_->Move(selected_->window, r.left, r.top, r.right - r.left,
              r.bottom - r.top);
  host_->OnUserMoved(*selected_, r.left, r.top, r.right - r.left,
                     r.bottom - r.top);
  PlaceMarks();
}

void DesignPointer::Release() {
  if (!dragging_) return;
  dragging_ = false;
  ReleaseCapture();
  if (selected_ == nullptr || !moved_) return;  // a click changes nothing
  const StandardValues s = selected_->std;
  // Through the properties, so that the control hears of it.
  for (auto [n, v] : {std::pair{kStdLeft, s.left},
                      {kStdTop, s.top},
                      {kStdWidth, s.width},
                      {kStdHeight, s.height}}) {
    const int i = selected_->cls->FindStandard(n);
    if (i >= 0)
      (void)host_->SetProperty(*selected_, i, nullptr, Literal::Number(v),
                               true);
  }
  listener_->Moved();
}

}  // namespace host
