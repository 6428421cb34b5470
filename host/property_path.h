// property_path.h - properties by their flags: the user's reads and writes
// (from a script, the sheet or a form file), the controls' own
// (HostSetProperty, HostGetProperty), the default processing of
// HM_SETPROPERTY and HM_GETPROPERTY, the data block, methods, and the
// values shown in the sheet.
//
// A set travels: checks of the mode and flags (user sets only), conversion
// of the value to the property's type, then the raw set: the HM_SETPROPERTY
// message when the flags ask for it (its default processing writes the data
// block or runs the standard property's set of standard_members.h), else
// the data block. A get is the mirror image.
//
// Owns nothing: it works on the controls' records, their data blocks and
// the host's strings. A text property kept in the data block (0x200 /
// 0x2000) holds a HostString the path made; a replaced one is destroyed.
#ifndef HOST_PROPERTY_PATH_H
#define HOST_PROPERTY_PATH_H

#include <cstdint>
#include <string>
#include <vector>

#include "host/form_model.h"
#include "host/host_strings.h"
#include "host/literal.h"
#include "host/standard_members.h"
#include "host/window_port.h"

namespace host {

// The value type of a property (a standard one's from the table).
uint32_t PropertyType(const PropertyDef& p);
// The largest value of an enumeration property.
int EnumLargest(const PropertyDef& p);

class PropertyPath {
 public:
  // mode: the host's, read at each call.
  PropertyPath(WindowPort& port, StringTable& strings, const int16_t& mode)
      : port_(port), strings_(strings), mode_(mode) {}

  // element: the index of an indexed property, null for none. user: checks
  // the mode (0x1000 at run time gives 382). Texts and numbers convert as
  // the property's type asks (13 type mismatch, 6 overflow, 380 value).
  [[nodiscard]] int32_t Set(Control& c, int property, const int32_t* element,
                            const Literal& v, bool user);
  [[nodiscard]] int32_t Get(Control& c, int property, const int32_t* element,
                            Literal* out);
  // The raw value by the property's flags (a control's own calls).
  [[nodiscard]] int32_t SetRaw(Control& c, int property, HostLParam value);
  [[nodiscard]] int32_t GetRaw(Control& c, int property, void* dest);
  // HostDefaultProc of HM_SETPROPERTY and HM_GETPROPERTY.
  [[nodiscard]] int32_t DefaultSet(Control& c, int property, HostLParam value);
  [[nodiscard]] int32_t DefaultGet(Control& c, int property, void* dest);
  // Standard methods: 1 AddItem(text[, position]), 2 RemoveItem(position),
  // 3 Refresh, 4 Move(left[, top[, width[, height]]]); others by number
  // with the names the class gives none. 438 for an unknown name.
  [[nodiscard]] int32_t CallMethod(Control& c, const std::string& name,
                                   const std::vector<Literal>& args);
  // The value shown for a property in the sheet (enumerations by text).
  std::string DisplayValue(Control& c, int property);

 private:
  int32_t WriteData(Control& c, const PropertyDef& p, HostLParam value);
  int32_t ReadData(Control& c, const PropertyDef& p, int32_t* out);
  StandardAccess Access() { return StandardAccess{port_, strings_, mode_}; }

  WindowPort& port_;
  StringTable& strings_;
  const int16_t& mode_;
};

}  // namespace host

#endif  // HOST_PROPERTY_PATH_H
