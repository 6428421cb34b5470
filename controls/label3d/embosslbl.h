// embosslbl.h - the library embosslbl as its parts see one another: the
// library's instance, the PopupState that every label shares, the exports
// and the steps of LABELWNDPROC that live in their own files.
//
// Exports (embosslbl.spec): VBINITCC and VBHOSTLINK (the host's start and
// link), LABELWNDPROC (the control procedure, host signature), POPUPWNDPROC
// (the "CPopup" class procedure) and SETCOLOR (the colour dialog's
// procedure), both in the 16-bit form of platform/win16/win16.h.
//
// Everything runs on the host's one thread.
#ifndef CONTROLS_LABEL3D_EMBOSSLBL_H
#define CONTROLS_LABEL3D_EMBOSSLBL_H

#include <cstdint>

#include "controls/interface/host_types.h"
#include "controls/label3d/label_data.h"
#include "platform/win16/win16.h"

namespace label3d {

// Kept by the library's start routine (null where the label's code is
// linked into a program: the program's instance is then used).
extern HINSTANCE g_instance;
HINSTANCE Instance();

// The label whose property a design-time editor is editing: the last one
// for which a popup was made.
struct PopupState {
  HostControl control;
  uint16_t property;
  HostWindow window;
};
extern PopupState g_popup;

// The control's data block, fetched anew (after any host call that may
// allocate, fetch it again).
LabelData& Data(HostControl control);

// Draws the whole label in a drawing context of its own.
void LabelPaint(HostControl control, HostWindow window);
// The left-button press: the sound when every condition holds, then the
// Clicked event.
void LabelPress(HostControl control);
// The label's window is being destroyed: a repeating sound it started
// stops.
void LabelWindowGone(HostControl control);
// HM_PROPERTYPOPUP for an index the label has an editor for (2, 3, 16, 21):
// the popup window's handle, 0 at run time or when it cannot be made.
int32_t LabelPropertyPopup(HostControl control, HostWindow window,
                           uint16_t property);
bool HasPropertyEditor(uint16_t property);

// The platform's colour of a property's colour value (ColourOf of
// control_model.h over the platform's system colours).
COLORREF PlatformColour(uint32_t colour);

inline constexpr uint16_t kLabelClickedEvent = 0;
inline constexpr char kPopupClass[] = "CPopup";
inline constexpr char kColourTemplate[] = "SETCOLOR";

}  // namespace label3d

extern "C" {
int32_t HOST_API VBINITCC(uint16_t version, uint16_t runtime);
int32_t HOST_API LABELWNDPROC(HostControl control, HostWindow window,
                              uint16_t message, HostWParam wparam,
                              HostLParam lparam);
win16::LResult16 POPUPWNDPROC(win16::Hwnd16 window, uint16_t message,
                              win16::WParam16 wparam, win16::LParam16 lparam);
int16_t SETCOLOR(win16::Hwnd16 dialog, uint16_t message, win16::WParam16 wparam,
                 win16::LParam16 lparam);
}

#endif  // CONTROLS_LABEL3D_EMBOSSLBL_H
