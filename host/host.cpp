// host.cpp - the host's table of operations, the life of a control (data
// block, window, recreation, destruction), default processing, events and
// error texts.
#include "host/host.h"

#include <strings.h>

#include <cstring>

#include "controls/interface/host_messages.h"
#include "host/control_window.h"
#include "host/list_contents.h"

namespace host {
namespace {

// Joins the control libraries to the one host. The constructor fills a table of plain function
// pointers, and the entries behind them forward through g_host to members of Host, so they may
// only be called while a Host exists. Operations that take a handle turn it into a record with
// ControlOf first; an unknown handle ends there with an error, 0 or null. Values then go on to the
// property path, and messages to the port. A control's window can be replaced under it while its
// handle, record and data block stay the same.
Host* g_host = nullptr;

// ---- The table's entries: each reaches the one host ----

int32_t HOST_API RegisterModelOp(HostInstance inst, const ControlModel* model,
                                 const void* data, uint32_t size) {
  return g_host->OpRegisterModel(inst, model, data, size);
}
// The pointer leads into the block the control owns. It survives OpRecreateWindow, which replaces
// only the window, but dies with the control's record.
void* HOST_API DerefControlOp(HostControl h) {
  Control* c = g_host->ControlOf(h);
  return c != nullptr ? c->data.get() : nullptr;
}
int32_t HOST_API DefaultProcOp(HostControl h, HostWindow w, uint16_t msg,
                               HostWParam wp, HostLParam lp) {
  return g_host->OpDefaultProc(h, w, msg, wp, lp);
}
int32_t HOST_API FireEventOp(HostControl h, uint16_t event, void* params) {
  return g_host->OpFireEvent(h, event, params);
}
int32_t HOST_API SetPropertyOp(HostControl h, uint16_t p, HostLParam v) {
  return g_host->OpSetProperty(h, p, v);
}
int32_t HOST_API GetPropertyOp(HostControl h, uint16_t p, void* dest) {
  return g_host->OpGetProperty(h, p, dest);
}
// The owner is a form number, the upper half of a control handle; UnloadForm releases what is
// still held under it.
HostString HOST_API CreateStringOp(uint16_t owner, const char* text) {
  return g_host->strings().Create(owner, text);
}
void HOST_API DestroyStringOp(HostString s) { g_host->strings().Destroy(s); }
char* HOST_API DerefStringOp(HostString s) {
  return g_host->strings().Deref(s);
}
char* HOST_API LockStringOp(HostString s) { return g_host->strings().Lock(s); }
void HOST_API UnlockStringOp(HostString s) { g_host->strings().Unlock(s); }
int32_t HOST_API RecreateWindowOp(HostControl h) {
  return g_host->OpRecreateWindow(h);
}
int32_t HOST_API SendMessageOp(HostControl h, uint16_t msg, HostWParam wp,
                               HostLParam lp) {
  return g_host->OpSendMessage(h, msg, wp, lp);
}
int16_t HOST_API GetModeOp() { return g_host->mode(); }
void HOST_API SetErrorTextOp(int32_t error, const char* text) {
  g_host->OpSetErrorText(error, text);
}
intptr_t HOST_API DialogBoxOp(HostInstance inst, const char* name,
                              const void* proc, intptr_t start) {
  return g_host->OpDialogBox(inst, name, proc, start);
}

// The slots are untyped, so a caller must cast an entry back to its exact signature and calling
// convention. Nothing checks this at compile time.
template <typename Fn>
void* Entry(Fn fn) {
  return reinterpret_cast<void*>(fn);
}

// The host's own texts of the error numbers it gives.
constexpr std::pair<int32_t, const char*> kErrorTexts[] = {
    {kErrIllegalCall, "Illegal function call"},
    {6, "Overflow"},
    {kErrOutOfMemory, "Out of memory"},
    {13, "Type mismatch"},
    {kErrBadValue, "Invalid property value"},
    {kErrBadIndex, "Invalid property array index"},
    {kErrNotAtRunTime, "Property cannot be set at run time"},
    {kErrReadOnly, "Property is read-only"},
    {kErrWriteOnly, "Property cannot be read"},
    {kErrNoSuchControl, "No such control"},
    {kErrNoSuchProperty, "Object does not support this property or method"},
};

}  // namespace

Host::Host(WindowPort* port, int16_t mode)
    : port_(port),
      mode_(mode),
      libraries_(*port),
      properties_(*port, strings_, mode_) {
  // Libraries call back through the table while they are being loaded, so the pointer and the
  // slots must be in place before LoadControlLibrary can run.
  g_host = this;
  void** s = operations_.slot;
  s[kSlotRegisterModel] = Entry(RegisterModelOp);
  s[kSlotDerefControl] = Entry(DerefControlOp);
  s[kSlotDefaultProc] = Entry(DefaultProcOp);
  s[kSlotFireEvent] = Entry(FireEventOp);
  s[kSlotSetProperty] = Entry(SetPropertyOp);
  s[kSlotGetProperty] = Entry(GetPropertyOp);
  s[kSlotCreateString] = Entry(CreateStringOp);
  s[kSlotDestroyString] = Entry(DestroyStringOp);
  s[kSlotDerefString] = Entry(DerefStringOp);
  s[kSlotLockString] = Entry(LockStringOp);
  s[kSlotUnlockString] = Entry(UnlockStringOp);
  s[kSlotRecreateWindow] = Entry(RecreateWindowOp);
  s[kSlotSendMessage] = Entry(SendMessageOp);
  s[kSlotGetMode] = Entry(GetModeOp);
  s[kSlotSetErrorText] = Entry(SetErrorTextOp);
  s[kSlotDialogBox] = Entry(DialogBoxOp);
}

// UnloadForm erases the form from forms_, which is what ends the loop. g_host stays set meanwhile,
// because control procedures may still call the table as their windows go.
Host::~Host() {
  while (!forms_.empty()) UnloadForm(forms_.back().get());
  if (g_host == this) g_host = nullptr;
}

Host* Host::Current() { return g_host; }

// ---- Libraries and classes ----

bool Host::LoadControlLibrary(const std::string& path, std::string* error) {
  return libraries_.Load(path, operations_, mode_, error);
}

int32_t Host::OpRegisterModel(HostInstance inst, const ControlModel* model,
                              const void* data, uint32_t size) {
  return libraries_.Register(inst, model, data, size);
}

// ---- Controls ----

Control* Host::ControlOf(HostControl handle) const {
  for (const auto& f : forms_) {
    // A handle is the form number in the upper 16 bits and the control's number in the lower:
    // 0x00020005 can only be in form 2.
    if (f->number != handle >> 16) continue;
    for (const auto& c : f->controls) {
      if (c->handle == handle) return c.get();
    }
  }
  return nullptr;
}

Control* Host::NewControl(Form& f, const ControlClass& cls,
                          const std::string& name) {
  if (f.next_control == 0) return nullptr;  // 65535 controls were made
  auto c = std::make_unique<Control>();
  // Form 3 with next_control at 7 gives 0x00030007. Numbers are not handed out again after a
  // removal, so an old handle finds nothing instead of a newer control.
  c->handle = static_cast<HostControl>(f.number) << 16 | f.next_control++;
  c->form = &f;
  c->cls = &cls;
  c->name = name;
  // The trailing () fills the block with zeros, so string slots start at 0. A class without data
  // still gets one byte, and thus a pointer that can be read.
  c->data.reset(new (std::nothrow)
                    uint8_t[cls.data_size ? cls.data_size : 1]());
  if (!c->data) return nullptr;
  c->std.tab_index = static_cast<int>(f.controls.size());
  f.controls.push_back(std::move(c));
  return f.controls.back().get();
}

// Gives the control a new window under the same handle and data block. All that lives in the old
// window must be read before it is destroyed and put back after the new one is made.
int32_t Host::OpRecreateWindow(HostControl h) {
  Control* c = ControlOf(h);
  if (c == nullptr) return kErrNoSuchControl;
  // Before its window exists a control is built from its current data
  // block anyway: nothing to rebuild.
  if (c->window == 0) return 0;
  // The saved values as they are now, to hand over again.
  std::vector<std::pair<int, Literal>> saved;
  for (size_t i = 0; i < c->cls->properties.size(); ++i) {
    const PropertyDef& p = c->cls->properties[i];
    // Standard values are kept in the record, and presets act before a window exists, so neither
    // needs to be set again here.
    if (p.standard || !p.Has(kPropSaved) || p.Has(kPropPreset)) continue;
    Literal v;
    // A property that cannot be read is left out, so no empty value is written back over it.
    if (GetProperty(*c, static_cast<int>(i), nullptr, &v) == 0) {
      saved.emplace_back(static_cast<int>(i), v);
    }
  }
  c->caption = CaptionOf(*port_, *c);
  // A list box's items, data and selection, put into the new one below.
  const ListContents list = ReadListContents(*port_, *c);
  DestroyControlWindow(*port_, *c);
  // On failure the old window is already gone; the control stays in its form, and the saved values
  // are not put back.
  if (!MakeControlWindow(*port_, *c, mode_)) return kErrOutOfMemory;
  const int32_t kept = RestoreListContents(*port_, *c, list);
  // The list is filled first, so a saved value that refers to an item finds it there. A refused
  // value does not stop the others, and only the list's result is returned.
  for (const auto& [index, v] : saved) {
    (void)SetProperty(*c, index, nullptr, v, false);
  }
  return kept;
}

// The window goes first, while the strings are still alive, since the control's procedure may read
// them during destruction. The data block itself is freed later, with the record.
void Host::DestroyControl(Control& c) {
  DestroyControlWindow(*port_, c);
  for (const PropertyDef& p : c.cls->properties) {
    if (p.standard || p.type() != kTypeText) continue;
    if (!p.Has(kPropSetData) && !p.Has(kPropGetData)) continue;
    HostString s;
    // Copied by bytes because the offset comes from the class and need not be aligned for a
    // HostString.
    std::memcpy(&s, c.data.get() + p.offset, sizeof s);
    strings_.Destroy(s);
    // With the slot cleared, a second property at the same offset does not destroy the same string
    // again.
    std::memset(c.data.get() + p.offset, 0, sizeof s);
  }
}

void Host::RemoveControl(Control* c) {
  Form* f = c->form;
  // The record must still be in the form here, so that calls made by the control during its
  // destruction can resolve its handle. After the erase below, c dangles.
  DestroyControl(*c);
  for (auto it = f->controls.begin(); it != f->controls.end(); ++it) {
    if (it->get() == c) {
      f->controls.erase(it);
      break;
    }
  }
}

// ---- Default processing and the other operations ----

int32_t Host::OpDefaultProc(HostControl h, HostWindow window, uint16_t message,
                            HostWParam wparam, HostLParam lparam) {
  Control* c = ControlOf(h);
  if (c == nullptr) return 0;
  // Property and method messages are answered from the record and need no window; for them wparam
  // is the number and lparam a value or a pointer.
  switch (message) {
    case HM_GETPROPERTY:
      return properties_.DefaultGet(*c, wparam,
                                    reinterpret_cast<void*>(lparam));
    case HM_SETPROPERTY:
      return properties_.DefaultSet(*c, wparam, lparam);
    case HM_PROPERTYPOPUP:
      return 0;
    case HM_COMMAND:
      return 0;
    case HM_METHOD:
      return DefaultMethod(*c, wparam,
                           reinterpret_cast<const MethodParameters*>(lparam));
    default:
      // A message of a window the control no longer has (rebuilt while the
      // message was on its way) has no class procedure left to go to.
      if (c->window == 0 ||
          window != static_cast<HostWindow>(c->window & 0xFFFF)) {
        return 0;
      }
      // Only the low 16 bits were compared, as that is all the control is given: a port window
      // 0x10042 is known to it as 0x0042.
      return port_->CallClass(*c, message, wparam, lparam);
  }
}

int32_t Host::DefaultMethod(Control& c, HostWParam number,
                            const MethodParameters* mp) {
  if (number == 3) {  // Refresh
    if (c.window != 0) port_->Invalidate(c.window);
    return 0;
  }
  // The count is one more than the arguments given: Move 10, 20 arrives as count 3, sets left and
  // top, and leaves width and height alone. A Move with no argument ends in the error below.
  if (number == 4 && mp != nullptr && mp->count >= 2) {  // Move
    StandardValues& s = c.std;
    const int32_t* a = mp->args;
    s.left = a[0];
    if (mp->count >= 3) s.top = a[1];
    if (mp->count >= 4) s.width = a[2];
    if (mp->count >= 5) s.height = a[3];
    MoveToStandard(*port_, c);
    return 0;
  }
  return kErrNoSuchProperty;
}

int32_t Host::OpFireEvent(HostControl h, uint16_t event, void*) {
  Control* c = ControlOf(h);
  if (c == nullptr) return kErrNoSuchControl;
  // The event is an index into the class's own list. It is checked before the mode, so a wrong
  // index is an error at design time too.
  if (event >= c->cls->events.size()) return kErrIllegalCall;
  if (mode_ == kModeDesign || !sink_) return 0;
  // The library's parameters are not passed on; the sink gets an empty list. Its handler may
  // remove the control, so c must not be used afterwards.
  sink_(*c, c->cls->events[event], {});
  return 0;
}

void Host::RaiseStandard(Control& c, uint8_t event,
                         std::vector<int32_t> params) {
  // Here the event is a standard number, not an index as in OpFireEvent. A class that does not
  // list it gives a negative result, and the event is dropped silently.
  const int i = c.cls->FindStandardEvent(event);
  if (i < 0 || mode_ == kModeDesign || !sink_) return;
  sink_(c, c.cls->events[static_cast<size_t>(i)], params);
}

int32_t Host::OpSetProperty(HostControl h, uint16_t property,
                            HostLParam value) {
  Control* c = ControlOf(h);
  if (c == nullptr) return kErrNoSuchControl;
  if (property >= c->cls->properties.size()) return kErrNoSuchProperty;
  return properties_.SetRaw(*c, property, value);
}

int32_t Host::OpGetProperty(HostControl h, uint16_t property, void* dest) {
  Control* c = ControlOf(h);
  if (c == nullptr) return kErrNoSuchControl;
  // A null destination gives the same error as an unknown property, so the caller cannot tell them
  // apart.
  if (property >= c->cls->properties.size() || dest == nullptr) {
    return kErrNoSuchProperty;
  }
  return properties_.GetRaw(*c, property, dest);
}

int32_t Host::OpSendMessage(HostControl h, uint16_t message, HostWParam wparam,
                            HostLParam lparam) {
  Control* c = ControlOf(h);
  if (c == nullptr || c->window == 0) return 0;
  // Goes straight to the window's class, as the end of OpDefaultProc does, without passing through
  // Dispatch.
  return port_->CallClass(*c, message, wparam, lparam);
}

void Host::OpSetErrorText(int32_t error, const char* text) {
  if (text == nullptr) {
    error_texts_.erase(error);
  } else {
    // The text is copied, so the caller's buffer may go. The map is shared by all libraries: the
    // last text set for a number wins.
    error_texts_[error] = text;
  }
}

intptr_t Host::OpDialogBox(HostInstance inst, const char* name,
                           const void* proc, intptr_t start) {
  // The owner is the window of the first form in the list, or 0 when no form is loaded.
  Form* f = form();
  return port_->RunDialog(inst, name, proc, start,
                          f != nullptr ? f->window : 0);
}

std::string Host::ErrorText(int32_t error) const {
  // A library's text comes before the host's own: 6 reads "Overflow" unless one was set for it. A
  // number found in neither place is shown as "Control error" and the number.
  auto it = error_texts_.find(error);
  if (it != error_texts_.end()) return it->second;
  for (const auto& [number, text] : kErrorTexts) {
    if (number == error) return text;
  }
  return "Control error " + std::to_string(error);
}

}  // namespace host
