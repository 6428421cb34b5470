// standard_members.h - the host's standard properties and events: names and
// value types, by standard number (control_model.h says what each means).
#ifndef HOST_STANDARD_MEMBERS_H
#define HOST_STANDARD_MEMBERS_H

#include <cstdint>

namespace host {

struct StandardPropertyDef {
  const char* name;
  uint32_t type;          // kType* of control_model.h
  bool run_read_only;     // not writable at run time
  bool design_read_only;  // not writable at design time either
  bool saved;             // written to the form file
};

// Index: standard number 0 to 25.
const StandardPropertyDef& StandardProperty(uint8_t number);
// Index: standard number 0 to 11.
const char* StandardEventName(uint8_t number);

}  // namespace host

#endif  // HOST_STANDARD_MEMBERS_H
