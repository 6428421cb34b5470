// wine_port.h - the host's window port over the platform (Wine, reached
// through the 16-bit layer of platform/win16/).
//
// Control windows are windows of the model's platform class itself (so
// the platform's class procedure, and the 16-bit layer's list box
// conversions, see the class they know), subclassed from their very first
// message by a creation hook of this thread: each message goes, converted
// to the 16-bit form, to Host::Dispatch and so to the control procedure;
// HostDefaultProc hands it back to the class's own procedure. The model's
// class styles 0x0001 and 0x0002 (redraw the whole window when its width or
// height changes) are honoured by invalidating the window on such a change.
//
// The form is a top-level window of the host's class "HostForm". It
// answers the control-colour messages of its controls with their ForeColor
// and BackColor and a brush of BackColor it owns, reflects its controls'
// notifications to them as HM_COMMAND, and marks the form closed when the
// user closes it.
//
// At design time the input of the controls' windows goes to a DesignInput
// (design_mode.h), never to the controls, and control windows clip their
// painting to what lies above them (the selection's marks).
#ifndef HOST_WINE_PORT_H
#define HOST_WINE_PORT_H

#include <windows.h>

#include <map>

#include "host/host.h"
#include "host/window_port.h"

namespace host {

// What design mode does with the pointer over a control or the form.
class DesignInput {
 public:
  virtual ~DesignInput() = default;
  // A mouse message over control c (null: the form's own area); point in
  // the form's client coordinates. Returns the message's answer.
  virtual LRESULT OnMouse(Control* c, UINT message, POINT point) = 0;
  virtual void OnKey(UINT message, WPARAM key) = 0;
};

class WinePort : public WindowPort {
 public:
  WinePort();
  ~WinePort() override;
  void SetHost(Host* host) { host_ = host; }
  void SetDesignInput(DesignInput* input) { design_ = input; }
  // A window whose keyboard input works as a dialog's (tab, enter).
  void SetDialogWindow(HWND window) { dialog_ = window; }

  bool LoadControlLibrary(const std::string& path, HostInstance* instance,
                          HostLinkFn* link, InitControlsFn* init,
                          std::string* error) override;
  bool RegisterControlClass(const ControlClass& cls,
                            std::string* error) override;
  uintptr_t CreateFormWindow(Form& f) override;
  uintptr_t CreateControlWindow(Control& c) override;
  void DestroyWindow(uintptr_t window) override;
  int32_t Send(uintptr_t window, uint16_t message, HostWParam wparam,
               HostLParam lparam) override;
  int32_t CallClass(Control& c, uint16_t message, HostWParam wparam,
                    HostLParam lparam) override;
  void Move(uintptr_t window, int left, int top, int width,
            int height) override;
  void Show(uintptr_t window, bool visible) override;
  void Enable(uintptr_t window, bool enabled) override;
  void SetText(uintptr_t window, const std::string& text) override;
  void SetTabStop(uintptr_t window, bool stop) override;
  void SetTabOrder(const std::vector<uintptr_t>& windows) override;
  void Invalidate(uintptr_t window) override;
  uintptr_t MakeFont(const FontSpec& spec) override;
  void DeleteFont(uintptr_t font) override;
  intptr_t RunDialog(HostInstance instance, const char* template_name,
                     const void* dialog_proc, intptr_t start,
                     uintptr_t owner) override;
  void RunPopup(uintptr_t popup) override;
  void Pump(int ms) override;

  // A colour of the host (system colours with bit 31) as the platform's.
  static COLORREF Resolve(uint32_t color);

 private:
  static LRESULT CALLBACK ControlProc(HWND window, UINT m, WPARAM w, LPARAM l);
  static LRESULT CALLBACK FormProc(HWND window, UINT m, WPARAM w, LPARAM l);
  static LRESULT CALLBACK CreationHook(int code, WPARAM w, LPARAM l);
  LRESULT ControlMessage(HWND window, UINT m, WPARAM w, LPARAM l);
  LRESULT FormMessage(HWND window, UINT m, WPARAM w, LPARAM l);
  void RaiseInput(Control& c, UINT m, WPARAM w, LPARAM l);
  HBRUSH BrushOf(uint32_t color);

  struct Subclass {
    Control* control;
    WNDPROC original;
  };
  Host* host_ = nullptr;
  DesignInput* design_ = nullptr;
  HHOOK hook_ = nullptr;
  Control* creating_ = nullptr;
  std::map<HWND, Subclass> controls_;
  std::map<HWND, Form*> forms_;
  std::map<COLORREF, HBRUSH> brushes_;
  HWND pressed_ = nullptr;  // the control a left press began in
  HWND dialog_ = nullptr;
};

}  // namespace host

#endif  // HOST_WINE_PORT_H
