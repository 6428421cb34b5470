// design_mode.h - a design-mode session: the form with its controls in
// their design-time look, the property sheet (property_sheet.h) and the
// pointer (design_pointer.h), saving, adding and removing controls, and
// trying the form in run mode.
//
// Keys on the form: Delete removes the selected control; Ctrl+S saves.
// Add puts a new control of the class chosen in the sheet at the form's
// top left corner, named after its class. Run rebuilds the form in run
// mode (the controls' run-time look and behaviour, events printed one a
// line); Design, or closing the form, goes back to the form as it was
// before Run. Closing the form (or the sheet) at design time ends the
// session; with changes not yet saved it asks first: save (the session
// ends when the file is written), discard, or cancel (the session goes on).
#ifndef HOST_DESIGN_MODE_H
#define HOST_DESIGN_MODE_H

#include <windows.h>

#include <string>
#include <vector>

#include "host/design_pointer.h"
#include "host/host.h"
#include "host/property_sheet.h"
#include "host/wine_port.h"

namespace host {

class DesignSession : public DesignInput,
                      public PropertySheet::Owner,
                      public DesignPointer::Listener {
 public:
  DesignSession(Host* host, WinePort* port, Form* form, std::string path);
  ~DesignSession() override;

  // DesignInput: the form's input at design time.
  LRESULT OnMouse(Control* c, UINT message, POINT point) override;
  void OnKey(UINT message, WPARAM key) override;

  HWND sheet() const { return sheet_.window(); }
  Form* form() const { return form_; }
  // What the program's loop calls between pumps: false when the session
  // is over (the form closed at design time).
  bool Step();
  // Writes the form file; false (and the status line says why) on failure.
  bool Save() override;

 private:
  // PropertySheet::Owner
  void AddControl(const std::string& class_name) override;
  void ToggleRun() override;
  void CloseAsked() override;
  void Changed() override;
  // DesignPointer::Listener
  void Selected(Control* c) override;
  void Moved() override;

  void FormChanged();
  // Whether the session may end: asks about unsaved changes.
  bool MayClose();
  void PrintEvent(Control& c, const EventDef& e, const std::vector<int32_t>& p);

  Host* host_;
  WinePort* port_;
  Form* form_;
  std::string path_;
  PropertySheet sheet_;
  DesignPointer pointer_;
  FormDocument design_doc_;  // the form as it was when Run was pressed
  bool unsaved_ = false;     // changed since loaded or last saved
};

}  // namespace host

#endif  // HOST_DESIGN_MODE_H
