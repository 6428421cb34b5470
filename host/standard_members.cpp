// standard_members.cpp - the table of the host's standard members.
#include "host/standard_members.h"

#include "controls/interface/control_model.h"

namespace host {
namespace {

// name, type, read-only at run time, read-only always, saved
constexpr StandardPropertyDef kProperties[kStandardPropertyCount] = {
    {"Name", kTypeText, true, false, false},  // saved as the control's name
    {"Index", kTypeShort, true, false, true},
    {"hWnd", kTypeShort, true, true, false},
    {"BackColor", kTypeColor, false, false, true},
    {"ForeColor", kTypeColor, false, false, true},
    {"Left", kTypeShort, false, false, true},
    {"Top", kTypeShort, false, false, true},
    {"Width", kTypeShort, false, false, true},
    {"Height", kTypeShort, false, false, true},
    {"Enabled", kTypeBool, false, false, true},
    {"Visible", kTypeBool, false, false, true},
    {"MousePointer", kTypeEnum, false, false, true},
    {"Caption", kTypeText, false, false, true},
    {"FontName", kTypeText, false, false, true},
    {"FontBold", kTypeBool, false, false, true},
    {"FontItalic", kTypeBool, false, false, true},
    {"FontStrikethru", kTypeBool, false, false, true},
    {"FontUnderline", kTypeBool, false, false, true},
    {"FontSize", kTypeShort, false, false, true},
    {"TabIndex", kTypeShort, false, false, true},
    {"Parent", kTypeShort, true, true, false},
    {"DragMode", kTypeEnum, false, false, true},
    {"DragIcon", kTypeText, false, false, true},
    {"(reserved)", kTypeShort, true, true, false},
    {"TabStop", kTypeBool, false, false, true},
    {"Tag", kTypeText, false, false, true},
};

constexpr const char* kEvents[kStandardEventCount] = {
    "Click",    "DblClick", "DragDrop",  "DragOver",  "GotFocus",  "KeyDown",
    "KeyPress", "KeyUp",    "LostFocus", "MouseDown", "MouseMove", "MouseUp",
};

}  // namespace

const StandardPropertyDef& StandardProperty(uint8_t number) {
  return kProperties[number < kStandardPropertyCount ? number
                                                     : uint8_t{kStdReserved23}];
}

const char* StandardEventName(uint8_t number) {
  return number < kStandardEventCount ? kEvents[number] : "";
}

}  // namespace host
