// design_pointer.h - the pointer on the form at design time: selecting,
// moving and sizing controls, and the selection's marks.
//
// A press on a control selects it; dragging moves it, or sizes it when the
// press was on its bottom-right corner (6 by 6 pixels) or on the grip drawn
// beyond that corner; a press on the form's own area selects the form. When the
// button is let go the new position and size go through the control's
// properties, so that the control hears of them. The selection is marked by a
// black frame two pixels wide around the control and a grip beyond its
// bottom-right corner: windows of their own above every control (the controls
// clip their painting to what lies above them at design time), so that no
// control covers the marks.
//
// Owns the selection and the drag in progress; the controls are the host's.
#ifndef HOST_DESIGN_POINTER_H
#define HOST_DESIGN_POINTER_H

#include <windows.h>

#include "host/host.h"
#include "host/wine_port.h"

namespace host {

class DesignPointer {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    // The selection became c (null: the form).
    virtual void Selected(Control* c) = 0;
    // The selected control was moved or sized.
    virtual void Moved() = 0;
  };

  DesignPointer(Host* host, WinePort* port, Listener* listener);

  // The form whose controls the pointer works on; nothing selected.
  void SetForm(Form* form);
  Control* selected() const { return selected_; }
  void Select(Control* c);

  // A mouse message over control c (null: the form), point in the form's
  // client coordinates.
  LRESULT OnMouse(Control* c, UINT message, POINT point);
  // The marks where the selected control is now, above every control.
  void PlaceMarks();

 private:
  void Press(Control* c, POINT point);
  void Drag(POINT point);
  void Release();

  Host* host_;
  WinePort* port_;
  Listener* listener_;
  Form* form_ = nullptr;
  Control* selected_ = nullptr;     // null: the form
  static constexpr int kMarks = 5;  // four sides and the grip
  HWND marks_[kMarks] = {};
  bool dragging_ = false, sizing_ = false, moved_ = false;
  POINT from_{};
  RECT start_{};
};

}  // namespace host

#endif  // HOST_DESIGN_POINTER_H
