// form_model.h - the records of a form as the host keeps it: the form, its
// controls, and the standard values of each control.
//
// Plain records: the host (host.h) makes and destroys them, the property
// path (property_path.h) and the control's window (control_window.h) read
// and change them.
//
// Invariants:
//  1. A control's handle is its form's number in the high 16 bits and a
//     number unique within the form in the low 16 bits; it never changes.
//  2. A control's data block has its class's data_size bytes (at least 1)
//     and does not move while the control lives.
//  3. window is 0 until the control's window exists and after it is gone;
//     font is the font the host made for that window (0 for none).
#ifndef HOST_FORM_MODEL_H
#define HOST_FORM_MODEL_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/interface/host_types.h"
#include "host/control_class.h"
#include "host/host_strings.h"
#include "host/window_port.h"

namespace host {

struct Form;

inline constexpr uint32_t kDefaultBackColor = 0x80000004u;  // window
inline constexpr uint32_t kDefaultForeColor = 0x80000007u;  // window text
inline constexpr uint32_t kDefaultFormColor = 0x8000000Eu;  // button face

// The standard properties' values as the host keeps them.
struct StandardValues {
  int left = 0, top = 0, width = 100, height = 30;
  uint32_t back_color = kDefaultBackColor;
  uint32_t fore_color = kDefaultForeColor;
  bool visible = true, enabled = true, tab_stop = true;
  int tab_index = 0, mouse_pointer = 0, drag_mode = 0, index = -1;
  std::string tag, drag_icon;
  FontSpec font;
  bool font_set = false;  // a font property was given: the font is handed over
};

struct Control {
  HostControl handle = 0;
  Form* form = nullptr;
  const ControlClass* cls = nullptr;
  std::string name;
  std::unique_ptr<uint8_t[]> data;
  uintptr_t window = 0;
  uintptr_t font = 0;  // the font the host made for it
  StandardValues std;
  std::string caption;  // kept for recreating; the control holds its own
};

struct Form {
  uint16_t number = 0;
  std::string name;
  std::string caption;
  int left = 40, top = 40, width = 320, height = 240;
  uint32_t back_color = kDefaultFormColor;
  uintptr_t window = 0;
  bool closed = false;  // the user closed its window
  uint16_t next_control = 1;
  std::vector<std::unique_ptr<Control>> controls;
  std::vector<std::string> libraries;  // as the form file names them
  std::string folder;                  // of the form file, for its libraries
};

// Position and size in a form file and the sheet are always the window's,
// whether or not the class lists the standard properties (a class may keep
// a record of the same name, which then follows the window's size
// messages): the field of StandardValues a name stands for.
struct Geometry {
  const char* name;
  uint8_t number;  // the standard property's
  int StandardValues::*field;
  bool size;  // Width or Height: not below 0
};
// The geometry of the name (Left, Top, Width, Height, letter case
// ignored), or null.
const Geometry* GeometryOf(const std::string& name);
// The geometry the class keeps a record of its own for, in place of the
// standard property of the name: null when the property is not one.
const Geometry* OwnGeometry(const ControlClass& cls, const PropertyDef& p);

// The control of the form by name (letter case ignored); null for none.
Control* FindControl(const Form& f, const std::string& name);

// A message to the control's procedure, with the low 16 bits of its window
// (0 before the window exists).
int32_t Dispatch(Control& c, uint16_t message, HostWParam wparam,
                 HostLParam lparam);

// A new string holding text, tied to c's form (the high 16 bits of its
// handle) as its owner of last resort; 0 when none can be had.
HostString NewString(StringTable& strings, const Control& c, const char* text);

}  // namespace host

#endif  // HOST_FORM_MODEL_H
