// host.h - the control host's core: control libraries and classes, forms
// and their controls, properties by their flags, strings, error texts, and
// the table of host operations the libraries call.
//
// Owns: every registered class, every form and control (with its data
// block), the HostStrings, the error texts. Windows are the port's.
//
// Invariants:
//  1. A control's data block has the class's data_size bytes (at least 1)
//     and lives from creation until the control is destroyed; it does not
//     move while the control lives.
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
#include "host/form_file.h"
#include "host/host_strings.h"
#include "host/literal.h"
#include "host/window_port.h"

namespace host {

// The standard properties' values as the host keeps them.
struct StandardValues {
  int left = 0, top = 0, width = 100, height = 30;
  uint32_t back_color = 0x80000004u;  // window background
  uint32_t fore_color = 0x80000007u;  // window text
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
  uint32_t back_color = 0x8000000Eu;  // button face
  uintptr_t window = 0;
  bool closed = false;  // the user closed its window
  uint16_t next_control = 1;
  std::vector<std::unique_ptr<Control>> controls;
  std::vector<std::string> libraries;  // as the form file names them
  std::string folder;                  // of the form file, for its libraries
};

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
  const ControlClass* FindClass(const std::string& name) const;
  // The reason the last model was refused (empty when none was).
  const std::string& refusal() const { return refusal_; }
  // Folders searched for a library named without a '/'.
  void SetLibraryFolders(std::vector<std::string> folders) {
    library_folders_ = std::move(folders);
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
    return classes_;
  }
  Form* form() { return forms_.empty() ? nullptr : forms_.front().get(); }

  // Adds a control of a class to a form at design time (default name with
  // the next free number); null with *error on failure.
  Control* AddControl(Form* f, const std::string& class_name, int left, int top,
                      std::string* error);
  void RemoveControl(Control* c);
  Control* FindControl(const Form& f, const std::string& name) const;
  Control* ControlOf(HostControl handle) const;

  // ---- Properties (from the user's program, the sheet or a form file) ----
  // element: the index of an indexed property, null for none. user: checks
  // the mode (0x1000 at run time gives 382). Texts and numbers convert as
  // the property's type asks (13 type mismatch, 6 overflow, 380 value).
  [[nodiscard]] int32_t SetProperty(Control& c, int property,
                                    const int32_t* element, const Literal& v,
                                    bool user);
  [[nodiscard]] int32_t GetProperty(Control& c, int property,
                                    const int32_t* element, Literal* out);
  // The form's own properties: Caption, Left, Top, Width, Height, BackColor.
  [[nodiscard]] int32_t SetFormProperty(Form& f, const std::string& name,
                                        const Literal& v);
  [[nodiscard]] int32_t GetFormProperty(Form& f, const std::string& name,
                                        Literal* out);
  // Standard methods: 1 AddItem(text[, position]), 2 RemoveItem(position),
  // 3 Refresh, 4 Move(left[, top[, width[, height]]]); others by number
  // with the names the class gives none. 438 for an unknown name.
  [[nodiscard]] int32_t CallMethod(Control& c, const std::string& name,
                                   const std::vector<Literal>& args);
  // The text shown for an error number (the control's own when it gave one).
  std::string ErrorText(int32_t error) const;
  // The value shown for a property in the sheet (enumerations by text).
  std::string DisplayValue(Control& c, int property);

  // ---- Events ----
  using EventSink = std::function<void(Control&, const EventDef&,
                                       const std::vector<int32_t>&)>;
  void SetEventSink(EventSink sink) { sink_ = std::move(sink); }
  // Raises a standard event from the window's own input, when the class
  // lists it (run mode only).
  void RaiseStandard(Control& c, uint8_t event, std::vector<int32_t> params);

  // ---- What the port calls ----
  int32_t Dispatch(Control& c, uint16_t message, HostWParam wparam,
                   HostLParam lparam);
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
  int32_t DefaultGet(Control& c, int property, void* dest);
  int32_t DefaultSet(Control& c, int property, HostLParam value);
  int32_t StandardGet(Control& c, uint8_t number, int32_t* out);
  int32_t StandardSet(Control& c, uint8_t number, HostLParam value);
  int32_t WriteData(Control& c, const PropertyDef& p, HostLParam value);
  int32_t ReadData(Control& c, const PropertyDef& p, int32_t* out);
  // A new string holding text, tied to c's form (the high 16 bits of its
  // handle) as its owner of last resort; 0 when none can be had.
  HostString NewString(const Control& c, const char* text);
  int32_t SetRaw(Control& c, int property, HostLParam value);
  int32_t GetRaw(Control& c, int property, void* dest);
  static int32_t Convert(uint32_t type, const PropertyDef& p, const Literal& v,
                         HostLParam* out, std::string* keep);
  Control* NewControl(Form& f, const ControlClass& cls,
                      const std::string& name);
  bool ResolveLibrary(const std::string& name, const std::string& folder,
                      std::string* path) const;
  bool MakeWindow(Control& c);
  void HandOverStandard(Control& c);
  // Renumbers the form's tab indices from 0 in their order, the control
  // given first among equals, and hands the order to the port.
  void OrderTabs(Form& f, const Control* moved);
  void ApplyFont(Control& c);
  void DestroyControl(Control& c);
  std::string CaptionOf(Control& c);

  WindowPort* port_;
  int16_t mode_;
  HostOperations operations_{};
  std::vector<std::unique_ptr<ControlClass>> classes_;
  std::vector<std::unique_ptr<Form>> forms_;
  std::map<int32_t, std::string> error_texts_;
  StringTable strings_;
  EventSink sink_;
  std::string refusal_;
  std::vector<std::string> library_folders_;
  std::vector<std::string> loaded_;  // paths of the libraries loaded
  uint16_t next_form_ = 1;
};

}  // namespace host

#endif  // HOST_HOST_H
