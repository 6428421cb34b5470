// window_port.h - what the host core needs from the windowing platform.
//
// The core (host.h) keeps controls, forms, properties and strings; every
// window, font, dialog and library it needs goes through this interface.
// wine_port.cpp implements it over the platform; the core's tests use a
// fake that keeps windows as records.
//
// Window handles are the platform's full handle values (0 for none). While
// a control's window is being created, and for its whole life, the port
// delivers every message of that window to Host::Dispatch first.
#ifndef HOST_WINDOW_PORT_H
#define HOST_WINDOW_PORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "controls/interface/control_library.h"
#include "controls/interface/host_types.h"

namespace host {

struct ControlClass;
struct Control;
struct Form;

struct FontSpec {
  std::string name = "MS Sans Serif";
  int size = 8;  // points
  bool bold = false, italic = false, underline = false, strike = false;
  bool operator==(const FontSpec&) const = default;
};

class WindowPort {
 public:
  virtual ~WindowPort() = default;

  // Loads a control library by path; the three results are set on success.
  [[nodiscard]] virtual bool LoadControlLibrary(const std::string& path,
                                                HostInstance* instance,
                                                HostLinkFn* link,
                                                InitControlsFn* init,
                                                std::string* error) = 0;
  // Makes the platform side of a class: windows built on cls.base_class
  // with cls.class_style. False (and *error) when the base class is unknown.
  [[nodiscard]] virtual bool RegisterControlClass(const ControlClass& cls,
                                                  std::string* error) = 0;

  // The form's top-level window (left, top, width, height, caption of f).
  virtual uintptr_t CreateFormWindow(Form& f) = 0;
  // The control's window on its form, with the class's window style, at the
  // control's position; creation messages reach Host::Dispatch. 0 on failure.
  virtual uintptr_t CreateControlWindow(Control& c) = 0;
  virtual void DestroyWindow(uintptr_t window) = 0;

  // A message to the window (through the control procedure for a control).
  virtual int32_t Send(uintptr_t window, uint16_t message, HostWParam wparam,
                       HostLParam lparam) = 0;
  // A message straight to the platform class under a control's window.
  virtual int32_t CallClass(Control& c, uint16_t message, HostWParam wparam,
                            HostLParam lparam) = 0;

  virtual void Move(uintptr_t window, int left, int top, int width,
                    int height) = 0;
  virtual void Show(uintptr_t window, bool visible) = 0;
  virtual void Enable(uintptr_t window, bool enabled) = 0;
  virtual void SetText(uintptr_t window, const std::string& text) = 0;
  // Whether the keyboard's Tab stops at the window, and the order in which
  // it visits the controls of a form (first to last).
  virtual void SetTabStop(uintptr_t window, bool stop) = 0;
  virtual void SetTabOrder(const std::vector<uintptr_t>& windows) = 0;
  virtual void Invalidate(uintptr_t window) = 0;
  // A font of the platform; its handle fits 16 bits. 0 when none can be had.
  virtual uintptr_t MakeFont(const FontSpec& spec) = 0;
  virtual void DeleteFont(uintptr_t font) = 0;

  // Runs a modal dialog from a library's resources, owned by window.
  virtual intptr_t RunDialog(HostInstance instance, const char* template_name,
                             const void* dialog_proc, intptr_t start,
                             uintptr_t owner) = 0;
  // Shows a popup window a control made, lets it work, then destroys it.
  virtual void RunPopup(uintptr_t popup) = 0;
  // Delivers waiting messages: until none is waiting (ms < 0) or for ms.
  virtual void Pump(int ms) = 0;
};

}  // namespace host

#endif  // HOST_WINDOW_PORT_H
