// standard_members.cpp - the table of the host's standard members.
//
// Each property's row holds its get and set: a field of the control's
// StandardValues read or written, then what the window must hear of it
// (moved, repainted, a new font, the tab order, shown or enabled).
#include "host/standard_members.h"

#include <strings.h>

#include <string>

#include "controls/interface/control_model.h"
#include "host/control_window.h"
#include "host/literal.h"

namespace host {
namespace {

using Access = StandardAccess;

// ---- Reads ----

int32_t Number(int32_t v, int32_t* out) {
  *out = v;
  // The result is the error number, 0 for success; the value itself travels through out. The other
  // getters pass this 0 on.
  return 0;
}
// True is handed out as -1, not 1, which is also how the table states the defaults of Enabled,
// Visible and TabStop.
int32_t Flag(bool b, int32_t* out) { return Number(b ? -1 : 0, out); }
// Makes a new string in the string table and hands out its handle as the number. When no string
// can be made, out stays as it was and the caller has nothing to destroy.
int32_t Text(const Access& a, const Control& c, const std::string& t,
             int32_t* out) {
  const HostString h = NewString(a.strings, c, t.c_str());
  if (h == 0) return kErrOutOfMemory;
  return Number(static_cast<int32_t>(h), out);
}

// The field is a template argument, so each property gets a plain function of its own whose
// address fits the constant table below.
template <int StandardValues::*F>
int32_t GetInt(const Access&, Control& c, int32_t* out) {
  return Number(c.std.*F, out);
}
// The cast keeps all 32 bits, so a colour with its top bit set comes out as a negative number.
template <uint32_t StandardValues::*F>
int32_t GetColor(const Access&, Control& c, int32_t* out) {
  return Number(static_cast<int32_t>(c.std.*F), out);
}
template <bool StandardValues::*F>
int32_t GetFlag(const Access&, Control& c, int32_t* out) {
  return Flag(c.std.*F, out);
}
// The font flags sit one level deeper, in std.font, so they need a getter of their own beside
// GetFlag.
template <bool FontSpec::*F>
int32_t GetFontFlag(const Access&, Control& c, int32_t* out) {
  return Flag(c.std.font.*F, out);
}
template <std::string StandardValues::*F>
int32_t GetText(const Access& a, Control& c, int32_t* out) {
  return Text(a, c, c.std.*F, out);
}
int32_t GetName(const Access& a, Control& c, int32_t* out) {
  return Text(a, c, c.name, out);
}
// Just the low 16 bits of the window are given: 0x12345 reads as 0x2345. The result cannot be used
// to find the window again when higher bits were set.
int32_t GetHwnd(const Access&, Control& c, int32_t* out) {
  return Number(static_cast<int32_t>(c.window & 0xFFFF), out);
}
// Reads through the control's form, so c.form must be set; the handle is cut to 16 bits as in
// GetHwnd.
int32_t GetParent(const Access&, Control& c, int32_t* out) {
  return Number(static_cast<int32_t>(c.form->window & 0xFFFF), out);
}
// The text comes from CaptionOf, which is given the port as well, rather than straight from
// c.caption.
int32_t GetCaption(const Access& a, Control& c, int32_t* out) {
  return Text(a, c, CaptionOf(a.port, c), out);
}
int32_t GetFontName(const Access& a, Control& c, int32_t* out) {
  return Text(a, c, c.std.font.name, out);
}
int32_t GetFontSize(const Access&, Control& c, int32_t* out) {
  return Number(c.std.font.size, out);
}
// Leaves out untouched, so a caller must look at the error number before using the value.
int32_t GetNone(const Access&, Control&, int32_t*) {
  return kErrNoSuchProperty;
}

// ---- What the window hears after a write ----

using AfterFn = void (*)(const Access&, Control&);
// For fields that are just kept in the record, such as Index, MousePointer and DragMode.
void Nothing(const Access&, Control&) {}
void Moved(const Access& a, Control& c) { MoveToStandard(a.port, c); }
// A control may be given values before it has a window; 0 means none, and then the record alone is
// changed. TabOrder and TabStop test for the same.
void Repaint(const Access& a, Control& c) {
  if (c.window != 0) a.port.Invalidate(c.window);
}
void Enabled(const Access& a, Control& c) { ShowEnabled(a.port, c, a.mode); }
void Visible(const Access& a, Control& c) { ShowVisible(a.port, c, a.mode); }
// Each font setter ends here. Setting font_set marks the font as given, which is what Save's
// kWhenFontGiven rows depend on, and this happens even when the new value equals the old one.
void NewFont(const Access& a, Control& c) {
  c.std.font_set = true;
  ApplyFont(a.port, c);
}
// The order concerns the whole form, so the form is passed along with the control whose index has
// just changed.
void TabOrder(const Access& a, Control& c) {
  if (c.window != 0) OrderTabs(a.port, *c.form, &c);
}
void TabStop(const Access& a, Control& c) {
  if (c.window != 0) a.port.SetTabStop(c.window, c.std.tab_stop);
}

// ---- Writes ----

int16_t Short(HostLParam v) { return static_cast<int16_t>(v & 0xFFFF); }
// The pointer is read during the call and the setters copy the text into a std::string, so the
// caller's buffer need not outlive the call.
const char* TextAt(HostLParam v) { return reinterpret_cast<const char*>(v); }

// A 16-bit field, refused (380) below least.
template <int StandardValues::*F, int Least, AfterFn After>
int32_t SetInt(const Access& a, Control& c, HostLParam v) {
  // The test comes before the store, so a refused value leaves the field and the window alone.
  // Just the low 16 bits count, taken as signed: 65535 is -1, which Width refuses and Left
  // accepts.
  if (Short(v) < Least) return kErrBadValue;
  c.std.*F = Short(v);
  // Runs after the store because the window is brought in line with the record, which must already
  // hold the new value.
  After(a, c);
  return 0;
}
// Keeps the low 32 bits and then asks for a repaint; no colour is refused here.
template <uint32_t StandardValues::*F>
int32_t SetColor(const Access& a, Control& c, HostLParam v) {
  c.std.*F = static_cast<uint32_t>(v & 0xFFFFFFFF);
  Repaint(a, c);
  return 0;
}
// Whatever is not zero in the low 16 bits means true, so 1 and -1 both read back as -1, while
// 0x10000 counts as false.
template <bool StandardValues::*F, AfterFn After>
int32_t SetFlag(const Access& a, Control& c, HostLParam v) {
  c.std.*F = Short(v) != 0;
  After(a, c);
  return 0;
}
template <bool FontSpec::*F>
int32_t SetFontFlag(const Access& a, Control& c, HostLParam v) {
  c.std.font.*F = Short(v) != 0;
  NewFont(a, c);
  return 0;
}
// A null pointer stores an empty text. No window is told, since DragIcon and Tag, the two users,
// are just kept.
template <std::string StandardValues::*F>
int32_t SetText(const Access&, Control& c, HostLParam v) {
  c.std.*F = TextAt(v) != nullptr ? TextAt(v) : "";
  return 0;
}
int32_t SetName(const Access&, Control& c, HostLParam v) {
  const std::string name = TextAt(v) != nullptr ? TextAt(v) : "";
  // The identifier must span the whole name, so a valid start followed by other characters is
  // refused, and so is an empty name.
  if (name.empty() || IdentifierLength(name) != name.size())
    return kErrBadValue;
  const Control* other = FindControl(*c.form, name);
  // Finding the control itself is no clash, so setting its present name again succeeds. The form's
  // own name is refused whatever its letter case.
  if ((other != nullptr && other != &c) ||
      strcasecmp(name.c_str(), c.form->name.c_str()) == 0) {
    return kErrBadValue;
  }
  c.name = name;
  return 0;
}
// The record is changed first and SendCaption then passes it on to the window; a null pointer
// gives an empty caption.
int32_t SetCaption(const Access& a, Control& c, HostLParam v) {
  c.caption = TextAt(v) != nullptr ? TextAt(v) : "";
  SendCaption(a.port, c);
  return 0;
}
int32_t SetFontName(const Access& a, Control& c, HostLParam v) {
  // Unlike a caption, a font name may not be empty; the old name and font_set stay as they were.
  if (TextAt(v) == nullptr || *TextAt(v) == 0) return kErrBadValue;
  c.std.font.name = TextAt(v);
  NewFont(a, c);
  return 0;
}
int32_t SetFontSize(const Access& a, Control& c, HostLParam v) {
  // The range is tested on the low 16 bits: 127 passes, 128 and 0 are refused.
  if (Short(v) < 1 || Short(v) > 127) return kErrBadValue;
  c.std.font.size = Short(v);
  NewFont(a, c);
  return 0;
}
// Fills the set column of hWnd and Parent, so that each row has a function to call.
int32_t SetReadOnly(const Access&, Control&, HostLParam) {
  return kErrReadOnly;
}
int32_t SetNone(const Access&, Control&, HostLParam) {
  return kErrNoSuchProperty;
}

using S = StandardValues;
using Save = StandardSave;
// The smallest 16-bit value, so the test in SetInt can never be true and the property takes every
// number.
constexpr int kNoLimit = -32768;

// name, type, read-only at run time, read-only always, how Save writes it,
// a new control's value, the largest of an enumeration, get, set
constexpr StandardPropertyDef kProperties[kStandardPropertyCount] = {
    {"Name", kTypeText, true, false, Save::kNever, 0, 0, GetName, SetName},
    {"Index", kTypeShort, true, false, Save::kUnlessDefault, -1, 0,
     GetInt<&S::index>, SetInt<&S::index, kNoLimit, Nothing>},
    {"hWnd", kTypeShort, true, true, Save::kNever, 0, 0, GetHwnd, SetReadOnly},
    {"BackColor", kTypeColor, false, false, Save::kUnlessDefault,
     kDefaultBackColor, 0, GetColor<&S::back_color>, SetColor<&S::back_color>},
    {"ForeColor", kTypeColor, false, false, Save::kUnlessDefault,
     kDefaultForeColor, 0, GetColor<&S::fore_color>, SetColor<&S::fore_color>},
    {"Left", kTypeShort, false, false, Save::kGeometry, 0, 0, GetInt<&S::left>,
     SetInt<&S::left, kNoLimit, Moved>},
    {"Top", kTypeShort, false, false, Save::kGeometry, 0, 0, GetInt<&S::top>,
     SetInt<&S::top, kNoLimit, Moved>},
    {"Width", kTypeShort, false, false, Save::kGeometry, 0, 0,
     GetInt<&S::width>, SetInt<&S::width, 0, Moved>},
    {"Height", kTypeShort, false, false, Save::kGeometry, 0, 0,
     GetInt<&S::height>, SetInt<&S::height, 0, Moved>},
    {"Enabled", kTypeBool, false, false, Save::kUnlessDefault, -1, 0,
     GetFlag<&S::enabled>, SetFlag<&S::enabled, Enabled>},
    {"Visible", kTypeBool, false, false, Save::kUnlessDefault, -1, 0,
     GetFlag<&S::visible>, SetFlag<&S::visible, Visible>},
    {"MousePointer", kTypeEnum, false, false, Save::kUnlessDefault, 0, 12,
     GetInt<&S::mouse_pointer>, SetInt<&S::mouse_pointer, kNoLimit, Nothing>},
    {"Caption", kTypeText, false, false, Save::kUnlessDefault, 0, 0, GetCaption,
     SetCaption},
    {"FontName", kTypeText, false, false, Save::kWhenFontGiven, 0, 0,
     GetFontName, SetFontName},
    {"FontBold", kTypeBool, false, false, Save::kWhenFontGiven, 0, 0,
     GetFontFlag<&FontSpec::bold>, SetFontFlag<&FontSpec::bold>},
    {"FontItalic", kTypeBool, false, false, Save::kWhenFontGiven, 0, 0,
     GetFontFlag<&FontSpec::italic>, SetFontFlag<&FontSpec::italic>},
    {"FontStrikethru", kTypeBool, false, false, Save::kWhenFontGiven, 0, 0,
     GetFontFlag<&FontSpec::strike>, SetFontFlag<&FontSpec::strike>},
    {"FontUnderline", kTypeBool, false, false, Save::kWhenFontGiven, 0, 0,
     GetFontFlag<&FontSpec::underline>, SetFontFlag<&FontSpec::underline>},
    {"FontSize", kTypeShort, false, false, Save::kWhenFontGiven, 0, 0,
     GetFontSize, SetFontSize},
    {"TabIndex", kTypeShort, false, false, Save::kAlways, 0, 0,
     GetInt<&S::tab_index>, SetInt<&S::tab_index, 0, TabOrder>},
    {"Parent", kTypeShort, true, true, Save::kNever, 0, 0, GetParent,
     SetReadOnly},
    {"DragMode", kTypeEnum, false, false, Save::kUnlessDefault, 0, 1,
     GetInt<&S::drag_mode>, SetInt<&S::drag_mode, kNoLimit, Nothing>},
    {"DragIcon", kTypeText, false, false, Save::kUnlessDefault, 0, 0,
     GetText<&S::drag_icon>, SetText<&S::drag_icon>},
    {"(reserved)", kTypeShort, true, true, Save::kNever, 0, 0, GetNone,
     SetNone},
    {"TabStop", kTypeBool, false, false, Save::kUnlessDefault, -1, 0,
     GetFlag<&S::tab_stop>, SetFlag<&S::tab_stop, TabStop>},
    {"Tag", kTypeText, false, false, Save::kUnlessDefault, 0, 0,
     GetText<&S::tag>, SetText<&S::tag>},
};

// Names left out of a row become null pointers, which mark the end of a shorter list. The mouse
// events fill all four places and have no such mark.
struct StandardEventDef {
  const char* name;
  const char* parameters[4];  // as the host raises the event
};
// The position in the table is the standard event number, so rows must not be moved: KeyDown is 5
// and MouseUp is 11.
constexpr StandardEventDef kEvents[kStandardEventCount] = {
    {"Click", {}},
    {"DblClick", {}},
    {"DragDrop", {}},
    {"DragOver", {}},
    {"GotFocus", {}},
    {"KeyDown", {"KeyCode", "Shift"}},
    {"KeyPress", {"KeyAscii"}},
    {"KeyUp", {"KeyCode", "Shift"}},
    {"LostFocus", {}},
    {"MouseDown", {"Button", "Shift", "X", "Y"}},
    {"MouseMove", {"Button", "Shift", "X", "Y"}},
    {"MouseUp", {"Button", "Shift", "X", "Y"}},
};

}  // namespace

// A number out of range gets row 23, whose get and set both answer kErrNoSuchProperty, so the
// result can be used without a test for null.
const StandardPropertyDef& StandardProperty(uint8_t number) {
  return kProperties[number < kStandardPropertyCount ? number
                                                     : uint8_t{kStdReserved23}];
}

// A number out of range gives an empty text, not null.
const char* StandardEventName(uint8_t number) {
  return number < kStandardEventCount ? kEvents[number].name : "";
}

int StandardEventParameter(uint8_t number, const std::string& name) {
  if (number >= kStandardEventCount) return -1;
  const auto& names = kEvents[number].parameters;
  // The count is tested before the name is read, because a full row has no null at its end. For
  // MouseDown, "x" passes Button and Shift and gives 2.
  for (int i = 0; i < 4 && names[i] != nullptr; ++i) {
    if (strcasecmp(names[i], name.c_str()) == 0) return i;
  }
  return -1;
}

}  // namespace host
