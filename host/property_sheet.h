// property_sheet.h - the "Properties" window of design mode.
//
// It lists the selected control's properties that are not hidden at
// design time (standard ones included), one a row as NAME, a tab and the
// value (enumerations by their texts); the form's own properties when the
// form is selected. Choosing a row puts its value in the edit field (or,
// for true/false and enumerations, a list of the values), its text
// selected whenever the field gets the focus and on Ctrl+A, so that typing
// replaces it; Set (or Enter) writes it, a host error is shown in the
// status line and on the error stream. A Left, Top, Width or Height of a
// class that keeps its own record of that name moves or sizes the
// control's window, which the record follows: the sheet shows what Save
// writes. "..." (or a double click on a row) asks the control for its
// editor; the host shows the popup window it returns, lets it run,
// destroys it and reads the sheet again. Save, Add, Run and closing the
// sheet are the session's (Owner).
//
// Owns the sheet's window and its child windows; the form and controls
// are the host's. One sheet exists at a time.
#ifndef HOST_PROPERTY_SHEET_H
#define HOST_PROPERTY_SHEET_H

#include <windows.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "host/wine_port.h"

namespace host {

class PropertySheet {
 public:
  // The commands of the sheet that reach beyond it.
  class Owner {
   public:
    virtual ~Owner() = default;
    virtual bool Save() = 0;
    virtual void AddControl(const std::string& class_name) = 0;
    virtual void ToggleRun() = 0;
    virtual void CloseAsked() = 0;
    virtual void OnKey(UINT message, WPARAM key) = 0;
    // A value changed through the sheet or an editor.
    virtual void Changed() = 0;
  };

  // The ids of the sheet's child windows.
  enum Id {
    kObject = 10,
    kList = 11,
    kEdit = 12,
    kChoice = 13,
    kSet = IDOK,
    kPopup = 15,
    kSave = 16,
    kStatus = 17,
    kClasses = 18,
    kAdd = 19,
    kRun = 20
  };

  // Beside the form, listing the host's classes for Add.
  PropertySheet(Host* host, WinePort* port, Form* form, Owner* owner);
  ~PropertySheet();
  PropertySheet(const PropertySheet&) = delete;
  PropertySheet& operator=(const PropertySheet&) = delete;

  HWND window() const { return sheet_; }
  // Shows the properties of c (null: of the form f), its first row chosen.
  void Show(Form* f, Control* c);
  // Reads the values again, the chosen row kept.
  void Refresh();
  void Status(const std::string& text);
  void SetRunning(bool running);

 private:
  static LRESULT CALLBACK SheetProc(HWND window, UINT m, WPARAM w, LPARAM l);
  // The value field's: its whole text selected when it gets the focus and
  // on Ctrl+A.
  static LRESULT CALLBACK EditProc(HWND window, UINT m, WPARAM w, LPARAM l);
  LRESULT Message(HWND window, UINT m, WPARAM w, LPARAM l);
  // The rows of the selected object's properties.
  void Fill();
  // The chosen row's value into the edit field or the list of values.
  void ShowRow();
  // The edit field's (or list's) value written to the chosen property.
  void Apply();
  // The chosen property's editor.
  void Popup();
  // A Left, Top, Width or Height the class keeps a record of its own for
  // is the window's (what Save writes and a reload builds): the window
  // moves and the record follows it.
  int32_t MoveSelected(const Geometry& g, const Literal& v);
  // The chosen row's property index (the form's: its row); -1 for none.
  int ChosenRow() const;

  Host* host_;
  WinePort* port_;
  Owner* owner_;
  Form* form_;
  Control* selected_ = nullptr;  // null: the form
  HWND sheet_ = nullptr, object_ = nullptr, list_ = nullptr, edit_ = nullptr,
       choice_ = nullptr, status_ = nullptr, classes_ = nullptr, run_ = nullptr;
  WNDPROC edit_proc_ = nullptr;  // the platform's, under EditProc
  std::vector<int> rows_;  // property index of each row (form: its number)
};

}  // namespace host

#endif  // HOST_PROPERTY_SHEET_H
