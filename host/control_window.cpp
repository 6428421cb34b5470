// control_window.cpp - a control's window through the port.
#include "host/control_window.h"

#include <algorithm>
#include <vector>

#include "controls/interface/control_library.h"
#include "controls/interface/host_messages.h"

namespace host {

bool MakeControlWindow(WindowPort& port, Control& c, int16_t mode) {
  c.window = 0;
  const uintptr_t w = port.CreateControlWindow(c);
  if (w == 0) return false;
  c.window = w;
  HandOverStandard(port, c, mode);
  return true;
}

void DestroyControlWindow(WindowPort& port, Control& c) {
  if (c.window != 0) port.DestroyWindow(c.window);
  c.window = 0;
  if (c.font != 0) port.DeleteFont(c.font);
  c.font = 0;
}

void HandOverStandard(WindowPort& port, Control& c, int16_t mode) {
  MoveToStandard(port, c);
  // The font the host reports (FontName, FontSize, ...) is the one the
  // control draws in from its first paint, given or not.
  ApplyFont(port, c);
  if (!c.caption.empty()) SendCaption(port, c);
  port.SetTabStop(c.window, c.std.tab_stop);
  ShowEnabled(port, c, mode);
  ShowVisible(port, c, mode);
}

void MoveToStandard(WindowPort& port, const Control& c) {
  const StandardValues& s = c.std;
  if (c.window != 0) port.Move(c.window, s.left, s.top, s.width, s.height);
}

void ShowEnabled(WindowPort& port, const Control& c, int16_t mode) {
  if (c.window != 0)
    port.Enable(c.window, c.std.enabled || mode == kModeDesign);
}

void ShowVisible(WindowPort& port, const Control& c, int16_t mode) {
  if (c.window != 0) port.Show(c.window, c.std.visible || mode == kModeDesign);
}

void ApplyFont(WindowPort& port, Control& c) {
  if (c.window == 0) return;
  const uintptr_t font = port.MakeFont(c.std.font);
  if (font == 0) return;
  port.Send(c.window, kMsgSetFont, static_cast<HostWParam>(font), 1);
  if (c.font != 0) port.DeleteFont(c.font);
  c.font = font;
}

void SendCaption(WindowPort& port, Control& c) {
  if (c.window == 0) return;
  port.Send(c.window, kMsgSetText, 0,
            reinterpret_cast<HostLParam>(c.caption.c_str()));
}

std::string CaptionOf(WindowPort& port, Control& c) {
  if (c.window == 0) return c.caption;
  const int32_t n = port.Send(c.window, kMsgGetTextLength, 0, 0);
  if (n <= 0) return std::string();
  std::string text(static_cast<size_t>(n) + 1, '\0');
  const int32_t got =
      port.Send(c.window, kMsgGetText,
                static_cast<HostWParam>(n + 1 > 0xFFFF ? 0xFFFF : n + 1),
                reinterpret_cast<HostLParam>(text.data()));
  text.resize(got > 0 && got <= n ? static_cast<size_t>(got) : 0);
  return text;
}

void OrderTabs(WindowPort& port, Form& f, const Control* moved) {
  std::vector<Control*> order;
  for (auto& c : f.controls) order.push_back(c.get());
  std::stable_sort(order.begin(), order.end(),
                   [&](const Control* a, const Control* b) {
                     if (a->std.tab_index != b->std.tab_index)
                       return a->std.tab_index < b->std.tab_index;
                     return a == moved && b != moved;
                   });
  std::vector<uintptr_t> windows;
  for (size_t i = 0; i < order.size(); ++i) {
    order[i]->std.tab_index = static_cast<int>(i);
    if (order[i]->window != 0) windows.push_back(order[i]->window);
  }
  port.SetTabOrder(windows);
}

}  // namespace host
