// form_model.cpp - the geometry names, finding a control of a form, the one
// way to its procedure, and the strings made for it.
#include "host/form_model.h"

#include <strings.h>

namespace host {

namespace {

// Name lookups here scan in order, ignore letter case, and return pointers into storage owned
// elsewhere: this constant table or the form's controls.
constexpr Geometry kGeometry[] = {
    {"Left", kStdLeft, &StandardValues::left, false},
    {"Top", kStdTop, &StandardValues::top, false},
    {"Width", kStdWidth, &StandardValues::width, true},
    {"Height", kStdHeight, &StandardValues::height, true}};

}  // namespace

const Geometry* GeometryOf(const std::string& name) {
  for (const Geometry& g : kGeometry) {
    if (strcasecmp(name.c_str(), g.name) == 0) return &g;
  }
  return nullptr;
}

const Geometry* OwnGeometry(const ControlClass& cls, const PropertyDef& p) {
  const Geometry* g = p.standard ? nullptr : GeometryOf(p.name);
  // A class's own Width yields the Width entry only while FindStandard gives a negative result for
  // kStdWidth; a class that lists the standard one too gets null.
  return g != nullptr && cls.FindStandard(g->number) < 0 ? g : nullptr;
}

Control* FindControl(const Form& f, const std::string& name) {
  for (const auto& c : f.controls) {
    // With duplicate names the earliest control wins; the pointer lasts only while the form keeps
    // that control.
    if (strcasecmp(c->name.c_str(), name.c_str()) == 0) return c.get();
  }
  return nullptr;
}

int32_t Dispatch(Control& c, uint16_t message, HostWParam wparam,
                 HostLParam lparam) {
  return c.cls->procedure(c.handle, static_cast<HostWindow>(c.window & 0xFFFF),
                          message, wparam, lparam);
}

HostString NewString(StringTable& strings, const Control& c, const char* text) {
  // Handle 0x00030005, control 5 of form 3, passes 3 as the owner.
  return strings.Create(static_cast<uint16_t>(c.handle >> 16), text);
}

}  // namespace host
