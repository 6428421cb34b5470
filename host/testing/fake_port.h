// fake_port.h - a window port without a windowing system, for the core's
// tests: windows are records, the platform classes "static", "button" and
// "ListBox" keep a text and a font, and every call is counted.
//
// Probe is the one library it can load: any path whose file name begins
// with "probe" gives the Probe control linked into the test.
#ifndef HOST_TESTING_FAKE_PORT_H
#define HOST_TESTING_FAKE_PORT_H

#include <map>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/window_port.h"

namespace host {

class FakePort : public WindowPort {
 public:
  struct Window {
    Control* control = nullptr;  // null for a form
    std::string text;
    uintptr_t font = 0;
    bool visible = false, enabled = true;
    int left = 0, top = 0, width = 0, height = 0;
    int invalidated = 0;
    bool tab_stop = false;
  };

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

  Host* host = nullptr;
  std::map<uintptr_t, Window> windows;
  std::map<uintptr_t, FontSpec> fonts;   // live fonts
  std::vector<uint16_t> class_messages;  // what reached the platform class
  std::vector<std::string> dialogs;      // template names run
  std::vector<uintptr_t> tab_order;      // the last order given
  int pumps = 0;
  int destroyed = 0;

 private:
  uintptr_t next_window_ = 0x100;
  uintptr_t next_font_ = 0x40;
};

}  // namespace host

#endif  // HOST_TESTING_FAKE_PORT_H
