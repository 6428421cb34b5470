// standard_members.h - the host's standard properties and events: one table
// of the standard properties (name, value type, when they may be written,
// how Save treats them, and how the host reads and writes each one), and
// the names of the standard events, by standard number (control_model.h
// says what each means).
//
// A standard property's get and set are what the host does when the
// property reaches HostDefaultProc: they work on the control's record
// (form_model.h) and its window (control_window.h). A get of a text
// property hands out a new string the caller destroys; a set of one reads
// the text the value points to. Both return 0 or an error number.
#ifndef HOST_STANDARD_MEMBERS_H
#define HOST_STANDARD_MEMBERS_H

#include <cstdint>
#include <string>

#include "controls/interface/host_types.h"
#include "host/form_model.h"
#include "host/host_strings.h"
#include "host/window_port.h"

namespace host {

// What a standard property's get or set reaches beside the control.
struct StandardAccess {
  WindowPort& port;
  StringTable& strings;
  int16_t mode;
};

using StandardGetFn = int32_t (*)(const StandardAccess&, Control&,
                                  int32_t* out);
using StandardSetFn = int32_t (*)(const StandardAccess&, Control&,
                                  HostLParam value);

// How Save writes a standard property of a control.
enum class StandardSave : uint8_t {
  kNever,          // not a value of the file (Name is the Begin line's)
  kGeometry,       // Left, Top, Width, Height: always, first
  kAlways,         // TabIndex
  kUnlessDefault,  // when it differs from a new control's (default_value)
  kWhenFontGiven,  // the font properties, once a font property was given
};

struct StandardPropertyDef {
  const char* name;
  uint32_t type;          // kType* of control_model.h
  bool run_read_only;     // not writable at run time
  bool design_read_only;  // not writable at design time either
  StandardSave save;
  int64_t default_value;  // a new control's (texts: empty)
  int enum_largest;       // enumerations: the largest value
  StandardGetFn get;
  StandardSetFn set;
  bool saved() const { return save != StandardSave::kNever; }
};

// Index: standard number 0 to 25 (others give the reserved entry 23).
const StandardPropertyDef& StandardProperty(uint8_t number);
// Index: standard number 0 to 11.
const char* StandardEventName(uint8_t number);
// The position of the parameter of that name (letter case ignored) among
// those the host raises the standard event with; -1 when it has none.
int StandardEventParameter(uint8_t number, const std::string& name);

}  // namespace host

#endif  // HOST_STANDARD_MEMBERS_H
