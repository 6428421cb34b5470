// design_mode.h - design mode: the form with its controls in their
// design-time look, a property sheet, editors opened through
// HM_PROPERTYPOPUP, moving and sizing controls with the mouse, saving.
//
// The sheet ("Properties", beside the form) lists the selected control's
// properties that are not hidden at design time (standard ones included),
// one a row as NAME, a tab and the value (enumerations by their texts);
// the form's own properties when the form is selected. Choosing a row
// puts its value in the edit field (or, for true/false and enumerations,
// a list of the values); Set (or Enter) writes it, a host error is shown
// in the sheet's status line and on the error stream. "..." asks the
// control for its editor; the host shows the popup window it returns, lets
// it run, destroys it and reads the sheet again. Save writes the form file.
//
// Pointer on the form: a press on a control selects it; dragging moves it,
// or sizes it when the press was on its bottom-right corner (6 by 6
// pixels); a press on the form's own area selects the form. Delete removes
// the selected control; Ctrl+S saves. Add puts a new control of the class
// chosen beside it at the form's top left corner, named after its class.
//
// Run rebuilds the form in run mode (the controls' run-time look and
// behaviour, events printed one a line); Design, or closing the form,
// goes back to the form as it was before Run.
#ifndef HOST_DESIGN_MODE_H
#define HOST_DESIGN_MODE_H

#include <windows.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "host/wine_port.h"

namespace host {

class DesignSession : public DesignInput {
 public:
  DesignSession(Host* host, WinePort* port, Form* form, std::string path);
  ~DesignSession() override;

  LRESULT OnMouse(Control* c, UINT message, POINT point) override;
  void PaintMarks(HDC dc) override;
  void OnKey(UINT message, WPARAM key) override;

  HWND sheet() const { return sheet_; }
  Form* form() const { return form_; }
  // What the program's loop calls between pumps: false when the session
  // is over (the form closed at design time).
  bool Step();
  // Writes the form file; false (and the status line says why) on failure.
  bool Save();

 private:
  static LRESULT CALLBACK SheetProc(HWND window, UINT m, WPARAM w, LPARAM l);
  LRESULT SheetMessage(HWND window, UINT m, WPARAM w, LPARAM l);
  void Select(Control* c);
  void Fill();
  void ShowRow();
  void Apply();
  void Popup();
  void Status(const std::string& text);
  void FormChanged();
  void AddChosen();
  void ToggleRun();
  void PrintEvent(Control& c, const EventDef& e, const std::vector<int32_t>& p);

  Host* host_;
  WinePort* port_;
  Form* form_;
  std::string path_;
  Control* selected_ = nullptr;  // null: the form
  HWND sheet_ = nullptr, object_ = nullptr, list_ = nullptr, edit_ = nullptr,
       choice_ = nullptr, status_ = nullptr, classes_ = nullptr, run_ = nullptr;
  FormDocument design_doc_;  // the form as it was when Run was pressed
  std::vector<int> rows_;    // property index of each row (form: its number)
  // A drag in progress.
  bool dragging_ = false, sizing_ = false;
  POINT from_{};
  RECT start_{};
};

}  // namespace host

#endif  // HOST_DESIGN_MODE_H
