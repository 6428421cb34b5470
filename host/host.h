// host.h - the control host: the one object a program makes. It owns the
// parts and joins them: the control libraries and their classes
// (control_libraries.h), the forms and their controls (the records of
// form_model.h), the strings (host_strings.h), the property path
// (property_path.h), the error texts, the events, and the table of host
// operations the libraries call. Forms are loaded and saved in
// form_loading.cpp; a control's window is control_window.h's.
//
// Invariants:
//  1. A control's data block lives from creation until the control is
//     destroyed (form_model.h).
//  2. Before a control's window exists the control procedure gets window 0.
//  3. The host calls a control procedure only through Dispatch.
//  4. A text property kept in the data block (0x200 / 0x2000) holds a
//     HostString owned by the host: replaced strings and, when the control
//     is destroyed, the last one are destroyed by the host.
//  5. Strings made for a form (owner = its number) that are still alive
//     when the form is unloaded are destroyed then.
//
// One Host exists at a time (the operations table reaches it through a
// single pointer); it is not thread-safe, as the platform's windows are not.
#ifndef HOST_HOST_H
#define HOST_HOST_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/interface/control_library.h"
#include "host/control_class.h"
#include "host/control_libraries.h"
#include "host/form_file.h"
#include "host/form_model.h"
#include "host/host_strings.h"
#include "host/literal.h"
#include "host/property_path.h"
#include "host/window_port.h"

namespace host {

class Host {
 public:
  // mode: kModeDesign or kModeRun. The port must outlive the host.
  Host(WindowPort* port, int16_t mode);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  static Host* Current();
  const HostOperations* operations() const { return &operations_; }
  WindowPort& port() { return *port_; }
  int16_t mode() const { return mode_; }

  // ---- Libraries and classes ----
  // Loads a library by path, links it and runs its VBINITCC. False with
  // *error when it cannot be loaded or registers nothing.
  [[nodiscard]] bool LoadControlLibrary(const std::string& path,
                                        std::string* error);
  const ControlClass* FindClass(const std::string& name) const {
    return libraries_.Find(name);
  }
  // The reason the last model was refused (empty when none was).
  const std::string& refusal() const { return libraries_.refusal(); }
  // Folders searched for a library named without a '/'.
  void SetLibraryFolders(std::vector<std::string> folders) {
    libraries_.SetFolders(std::move(folders));
  }

  // ---- Forms ----
  // Builds the form of a document: libraries, form window, controls with
  // their saved values. False with *error ("line N: ...") on a fault; then
  // nothing of the form is left.
  [[nodiscard]] bool LoadForm(const FormDocument& doc,
                              const std::string& folder, Form** out,
                              std::string* error);
  // The form as a document (what design mode saves).
  FormDocument SaveForm(const Form& f);
  void UnloadForm(Form* f);
  // Unloads the form and builds it again, from its own state (SwitchMode)
  // or from a document (Rebuild), in the mode given. On failure *f is null.
  [[nodiscard]] bool SwitchMode(Form** f, int16_t mode, std::string* error);
  [[nodiscard]] bool Rebuild(Form** f, const FormDocument& doc, int16_t mode,
                             std::string* error);
  const std::vector<std::unique_ptr<ControlClass>>& classes() const {
    return libraries_.classes();
  }
  Form* form() { return forms_.empty() ? nullptr : forms_.front().get(); }

  // Adds a control of a class to a form at design time (default name with
  // the next free number); null with *error on failure.
  Control* AddControl(Form* f, const std::string& class_name, int left, int top,
                      std::string* error);
  void RemoveControl(Control* c);
  Control* FindControl(const Form& f, const std::string& name) const {
    return host::FindControl(f, name);
  }
  Control* ControlOf(HostControl handle) const;

  // ---- Properties (from the user's program, the sheet or a form file) ----
  // element: the index of an indexed property, null for none. user: checks
  // the mode (0x1000 at run time gives 382). Texts and numbers convert as
  // the property's type asks (13 type mismatch, 6 overflow, 380 value).
  [[nodiscard]] int32_t SetProperty(Control& c, int property,
                                    const int32_t* element, const Literal& v,
                                    bool user) {
    return properties_.Set(c, property, element, v, user);
  }
  [[nodiscard]] int32_t GetProperty(Control& c, int property,
                                    const int32_t* element, Literal* out) {
    return properties_.Get(c, property, element, out);
  }
  // The form's own properties: Caption, Left, Top, Width, Height, BackColor.
  [[nodiscard]] int32_t SetFormProperty(Form& f, const std::string& name,
                                        const Literal& v);
  [[nodiscard]] int32_t GetFormProperty(const Form& f, const std::string& name,
                                        Literal* out);
  // Standard methods: 1 AddItem(text[, position]), 2 RemoveItem(position),
  // 3 Refresh, 4 Move(left[, top[, width[, height]]]); others by number
  // with the names the class gives none. 438 for an unknown name.
  [[nodiscard]] int32_t CallMethod(Control& c, const std::string& name,
                                   const std::vector<Literal>& args) {
    return properties_.CallMethod(c, name, args);
  }
  // The text shown for an error number (the control's own when it gave one).
  std::string ErrorText(int32_t error) const;
  // The value shown for a property in the sheet (enumerations by text).
  std::string DisplayValue(Control& c, int property) {
    return properties_.DisplayValue(c, property);
  }

  // ---- Events ----
  using EventSink = std::function<void(Control&, const EventDef&,
                                       const std::vector<int32_t>&)>;
  void SetEventSink(EventSink sink) { sink_ = std::move(sink); }
  // Raises a standard event from the window's own input, when the class
  // lists it (run mode only).
  void RaiseStandard(Control& c, uint8_t event, std::vector<int32_t> params);

  // ---- What the port calls ----
  int32_t Dispatch(Control& c, uint16_t message, HostWParam wparam,
                   HostLParam lparam) {
    return host::Dispatch(c, message, wparam, lparam);
  }
  void OnUserMoved(Control& c, int left, int top, int width, int height);

  // ---- Operations (the table's entries call these) ----
  int32_t OpRegisterModel(HostInstance inst, const ControlModel* model,
                          const void* data, uint32_t size);
  int32_t OpDefaultProc(HostControl h, HostWindow w, uint16_t message,
                        HostWParam wparam, HostLParam lparam);
  int32_t OpFireEvent(HostControl h, uint16_t event, void* params);
  int32_t OpSetProperty(HostControl h, uint16_t property, HostLParam value);
  int32_t OpGetProperty(HostControl h, uint16_t property, void* dest);
  int32_t OpRecreateWindow(HostControl h);
  int32_t OpSendMessage(HostControl h, uint16_t message, HostWParam wparam,
                        HostLParam lparam);
  intptr_t OpDialogBox(HostInstance inst, const char* name, const void* proc,
                       intptr_t start);
  void OpSetErrorText(int32_t error, const char* text);
  StringTable& strings() { return strings_; }

 private:
  friend class FormBuilder;  // form_loading.cpp
  Control* NewControl(Form& f, const ControlClass& cls,
                      const std::string& name);
  // Destroys the control's window, its font and the strings its data
  // block holds; the record stays.
  void DestroyControl(Control& c);
  // A method the host performs itself (Refresh, Move); 438 for others.
  int32_t DefaultMethod(Control& c, HostWParam number,
                        const MethodParameters* mp);

  WindowPort* port_;
  int16_t mode_;
  HostOperations operations_{};
  ControlLibraries libraries_;
  StringTable strings_;
  PropertyPath properties_;
  std::vector<std::unique_ptr<Form>> forms_;
  std::map<int32_t, std::string> error_texts_;
  EventSink sink_;
  uint16_t next_form_ = 1;
};

}  // namespace host

#endif  // HOST_HOST_H
