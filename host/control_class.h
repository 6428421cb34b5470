// control_class.h - a registered control class: what the host learned from
// a library's ControlModel and the records it reaches, copied out of the
// library's data so that nothing later reads that data again.
//
// ReadModel is the only reader of the library's data. It checks every
// reference before it follows it and never reads outside data[0, size);
// a model that fails a check is refused with a message naming the fault
// (control_model.h lists the checks).
#ifndef HOST_CONTROL_CLASS_H
#define HOST_CONTROL_CLASS_H

#include <cstdint>
#include <string>
#include <vector>

#include "controls/interface/control_model.h"

namespace host {

struct PropertyDef {
  std::string name;
  bool standard = false;
  uint8_t number = 0;  // standard number when standard
  uint32_t flags = 0;  // the record's flags; a standard's type only
  uint8_t offset = 0;  // data block offset
  std::vector<std::string> enum_texts;
  uint8_t enum_largest = 0;

  uint32_t type() const { return flags & kPropTypeMask; }
  bool Has(uint32_t bit) const { return (flags & bit) != 0; }
};

struct EventDef {
  std::string name;
  bool standard = false;
  uint8_t number = 0;
  uint16_t param_count = 0;
};

struct ControlClass {
  std::string class_name;
  std::string default_name;
  std::string base_class;
  ControlProc procedure = nullptr;
  HostInstance instance = nullptr;
  uint32_t model_flags = 0;
  uint16_t class_style = 0;
  uint32_t window_style = 0;
  uint16_t data_size = 0;
  uint16_t picture = 0;
  uint8_t default_property = 0;
  uint8_t default_event = 0;
  std::vector<PropertyDef> properties;
  std::vector<EventDef> events;

  // Index of the property (event) of that name, letter case ignored; -1.
  int FindProperty(const std::string& name) const;
  int FindEvent(const std::string& name) const;
  // Index of the standard property (event) n in this class's list; -1.
  int FindStandard(uint8_t n) const;
  int FindStandardEvent(uint8_t n) const;
};

// Width in bytes of a value of the type in the data block (0: bad type).
int TypeWidth(uint32_t type);

// Reads the model. On success fills *out and returns true; on failure
// returns false, *error names the fault and *out is unspecified.
[[nodiscard]] bool ReadModel(HostInstance instance, const ControlModel& model,
                             const uint8_t* data, uint32_t size,
                             ControlClass* out, std::string* error);

}  // namespace host

#endif  // HOST_CONTROL_CLASS_H
