// control_window.h - a control's window as the host sees it: made, handed
// the control's standard values, given its font, its caption read back,
// and destroyed, all through the window port.
//
// The functions keep the records of form_model.h in step with the
// windows: a control's window and font fields name what exists. At design
// time every control is shown and enabled whatever its Visible and
// Enabled say (mode is kModeDesign or kModeRun).
#ifndef HOST_CONTROL_WINDOW_H
#define HOST_CONTROL_WINDOW_H

#include <cstdint>
#include <string>

#include "host/form_model.h"
#include "host/window_port.h"

namespace host {

// Makes the control's window (creation messages reach the control) and
// hands it the standard values. False when the port makes none.
[[nodiscard]] bool MakeControlWindow(WindowPort& port, Control& c,
                                     int16_t mode);
// Destroys the control's window and the font the host made for it.
void DestroyControlWindow(WindowPort& port, Control& c);

// Position and size, font (the one the host reports, given or not),
// caption, tab stop, enabled and visible, to the control's window.
void HandOverStandard(WindowPort& port, Control& c, int16_t mode);
void MoveToStandard(WindowPort& port, const Control& c);
void ShowEnabled(WindowPort& port, const Control& c, int16_t mode);
void ShowVisible(WindowPort& port, const Control& c, int16_t mode);
// Makes the font of the control's FontName ... FontSize and hands it over;
// the font made before is deleted. Nothing without a window.
void ApplyFont(WindowPort& port, Control& c);
// The caption to the window (the control keeps its own copy).
void SendCaption(WindowPort& port, Control& c);
// The window's text, or the kept caption before the window exists.
std::string CaptionOf(WindowPort& port, Control& c);

// Renumbers the form's tab indices from 0 in their order, the control
// given first among equals, and hands the order to the port.
void OrderTabs(WindowPort& port, Form& f, const Control* moved);

}  // namespace host

#endif  // HOST_CONTROL_WINDOW_H
