// form_loading.cpp - building a form from its document and saving it back;
// the form's own properties; adding controls at design time; switching
// between design and run mode.
//
// Order of a control's start: its data block (zero-filled); the standard
// values of the file (kept, handed over when the window exists); the
// values of properties flagged 0x200000, through their usual path, with no
// window yet; the window (creation messages); the standard values handed
// over (position and size, font, caption, enabled, visible); the other
// saved values, in file order.
#include <strings.h>

#include "host/control_window.h"
#include "host/host.h"
#include "host/standard_members.h"

namespace host {
namespace {

std::string LineError(int line, const std::string& what) {
  return "line " + std::to_string(line) + ": " + what;
}

// ---- The form's own properties ----

enum class FormField { kCaption, kNumber, kSize, kColor };
struct FormPropertyDef {
  const char* name;
  FormField field;
  int Form::*number;  // kNumber and kSize
};
constexpr FormPropertyDef kFormProperties[] = {
    {"Caption", FormField::kCaption, nullptr},
    {"Left", FormField::kNumber, &Form::left},
    {"Top", FormField::kNumber, &Form::top},
    {"Width", FormField::kSize, &Form::width},
    {"Height", FormField::kSize, &Form::height},
    {"BackColor", FormField::kColor, nullptr},
};

const FormPropertyDef* FormProperty(const std::string& name) {
  for (const FormPropertyDef& d : kFormProperties) {
    if (strcasecmp(name.c_str(), d.name) == 0) return &d;
  }
  return nullptr;
}

std::string ErrorLine(const std::string& what, int32_t r,
                      const std::string& text) {
  return what + ": error " + std::to_string(r) + ": " + text;
}

}  // namespace

// ---- Loading ----

// The steps of LoadForm, each false with *error set on a fault (the caller
// then unloads what was built).
class FormBuilder {
 public:
  FormBuilder(Host& host, std::string* error) : h_(host), error_(error) {}

  bool LoadLibraries(const FormDocument& doc, const std::string& folder) {
    for (size_t i = 0; i < doc.libraries.size(); ++i) {
      const int line = i < doc.library_lines.size() ? doc.library_lines[i] : 0;
      const std::string path = h_.libraries_.Resolve(doc.libraries[i], folder);
      std::string why;
      if (!h_.LoadControlLibrary(path, &why))
        return Fail(line, "control library " + path + ": " + why);
    }
    return true;
  }

  Form* NewForm(const FormDocument& doc, const std::string& folder) {
    if (h_.next_form_ == 0) {
      *error_ = "too many forms were loaded";
      return nullptr;
    }
    h_.forms_.push_back(std::make_unique<Form>());
    Form& f = *h_.forms_.back();
    f.number = h_.next_form_++;
    f.name = doc.name;
    f.caption = doc.name;
    f.libraries = doc.libraries;
    f.folder = folder;
    return &f;
  }

  bool SetFormValues(Form& f, const FormDocument& doc) {
    for (const SavedProperty& p : doc.properties) {
      const int32_t r = h_.SetFormProperty(f, p.name, p.value);
      if (r != 0)
        return Fail(p.line, ErrorLine("form " + f.name + "." + p.name, r,
                                      h_.ErrorText(r)));
    }
    f.window = h_.port_->CreateFormWindow(f);
    return f.window != 0 || Fail(0, "the form's window cannot be made");
  }

  // The control's start, in the order the file's opening comment gives.
  bool BuildControl(Form& f, const FormControl& fc) {
    const ControlClass* cls = h_.FindClass(fc.class_name);
    if (cls == nullptr)
      return Fail(fc.line, "unknown control class " + fc.class_name);
    Control* c = h_.NewControl(f, *cls, fc.name);
    if (c == nullptr)
      return Fail(fc.line, "out of memory for control " + fc.name);
    std::vector<std::pair<int, const SavedProperty*>> later;
    for (const SavedProperty& sp : fc.properties) {
      if (!EarlyValue(*c, sp, &later)) return false;
    }
    if (!MakeControlWindow(*h_.port_, *c, h_.mode_)) {
      return Fail(fc.line, "the window of " + fc.name + " (" + cls->base_class +
                               ") cannot be made");
    }
    for (const auto& [i, sp] : later) {
      if (!SetValue(*c, i, *sp)) return false;
    }
    return true;
  }

 private:
  bool Fail(int line, const std::string& what) {
    *error_ = LineError(line, what);
    return false;
  }

  // A saved value before the window exists: geometry of a class without
  // the standard property kept in the record, standard values and presets
  // set now, the rest put in *later.
  bool EarlyValue(Control& c, const SavedProperty& sp,
                  std::vector<std::pair<int, const SavedProperty*>>* later) {
    const ControlClass& cls = *c.cls;
    const Geometry* g = GeometryOf(sp.name);
    if (g != nullptr && cls.FindStandard(g->number) < 0) {
      if (sp.value.is_text || sp.value.number < -32768 ||
          sp.value.number > 32767 || (g->size && sp.value.number < 0)) {
        return Fail(sp.line,
                    ErrorLine(c.name + "." + sp.name, 380, h_.ErrorText(380)));
      }
      c.std.*g->field = static_cast<int>(sp.value.number);
      return true;
    }
    const int i = cls.FindProperty(sp.name);
    if (i < 0)
      return Fail(sp.line, cls.class_name + " has no property " + sp.name);
    const PropertyDef& p = cls.properties[static_cast<size_t>(i)];
    if (p.standard && p.number == kStdName)
      return Fail(sp.line, "the name is given on the Begin line");
    if (p.Has(kPropIndexed) && !p.standard)
      return Fail(sp.line, sp.name + " is indexed and cannot be saved");
    // Standard values are kept until the window exists; presets go to the
    // control now, before its window.
    if (p.standard || p.Has(kPropPreset)) return SetValue(c, i, sp);
    later->emplace_back(i, &sp);
    return true;
  }

  bool SetValue(Control& c, int property, const SavedProperty& sp) {
    const int32_t r = h_.SetProperty(c, property, nullptr, sp.value, false);
    return r == 0 ||
           Fail(sp.line, ErrorLine(c.name + "." + sp.name, r, h_.ErrorText(r)));
  }

  Host& h_;
  std::string* error_;
};

bool Host::LoadForm(const FormDocument& doc, const std::string& folder,
                    Form** out, std::string* error) {
  FormBuilder build(*this, error);
  if (!build.LoadLibraries(doc, folder)) return false;
  Form* f = build.NewForm(doc, folder);
  if (f == nullptr) return false;
  bool built = build.SetFormValues(*f, doc);
  for (size_t i = 0; built && i < doc.controls.size(); ++i)
    built = build.BuildControl(*f, doc.controls[i]);
  if (!built) {
    UnloadForm(f);
    return false;
  }
  OrderTabs(*port_, *f, nullptr);
  port_->Show(f->window, true);
  *out = f;
  return true;
}

// ---- Saving ----

namespace {

Spelling SpellingOfType(uint32_t type) {
  return type == kTypeColor  ? Spelling::kColor
         : type == kTypeBool ? Spelling::kTruth
                             : Spelling::kDecimal;
}

// Whether Save writes the value v of a standard property of c.
bool SavedStandard(const Control& c, const StandardPropertyDef& s,
                   const Literal& v) {
  switch (s.save) {
    case StandardSave::kNever:
    case StandardSave::kGeometry:  // written first
      return false;
    case StandardSave::kAlways:
      return true;
    case StandardSave::kWhenFontGiven:
      return c.std.font_set;
    case StandardSave::kUnlessDefault:
      return v != (s.type == kTypeText ? Literal::Text("")
                                       : Literal::Number(s.default_value));
  }
  return false;
}

}  // namespace

FormDocument Host::SaveForm(const Form& f) {
  FormDocument doc;
  doc.libraries = f.libraries;
  doc.name = f.name;
  for (const FormPropertyDef& d : kFormProperties) {
    Literal v;
    (void)GetFormProperty(f, d.name, &v);
    doc.properties.push_back(
        {d.name, v, 0,
         d.field == FormField::kColor ? Spelling::kColor : Spelling::kDecimal});
  }
  for (const auto& cp : f.controls) {
    Control& c = *cp;
    FormControl fc;
    fc.class_name = c.cls->class_name;
    fc.name = c.name;
    fc.properties = {{"Left", Literal::Number(c.std.left)},
                     {"Top", Literal::Number(c.std.top)},
                     {"Width", Literal::Number(c.std.width)},
                     {"Height", Literal::Number(c.std.height)}};
    for (size_t i = 0; i < c.cls->properties.size(); ++i) {
      const PropertyDef& p = c.cls->properties[i];
      if (GeometryOf(p.name) != nullptr) continue;  // written above
      const bool wanted = p.standard
                              ? StandardProperty(p.number).saved()
                              : p.Has(kPropSaved) && !p.Has(kPropIndexed);
      Literal v;
      if (!wanted || GetProperty(c, static_cast<int>(i), nullptr, &v) != 0)
        continue;
      if (p.standard && !SavedStandard(c, StandardProperty(p.number), v))
        continue;
      fc.properties.push_back({p.name, v, 0, SpellingOfType(PropertyType(p))});
    }
    doc.controls.push_back(std::move(fc));
  }
  return doc;
}

// ---- The form's own properties ----

int32_t Host::SetFormProperty(Form& f, const std::string& name,
                              const Literal& v) {
  const FormPropertyDef* d = FormProperty(name);
  if (d == nullptr) return kErrNoSuchProperty;
  if (d->field == FormField::kCaption) {
    f.caption = v.is_text ? v.text : std::to_string(v.number);
    if (f.window != 0) port_->SetText(f.window, f.caption);
    return 0;
  }
  if (v.is_text) return 13;
  if (d->field == FormField::kColor) {
    if (v.number < 0 || v.number > 0xFFFFFFFFLL) return 6;
    f.back_color = static_cast<uint32_t>(v.number);
    if (f.window != 0) port_->Invalidate(f.window);
    return 0;
  }
  if (v.number < -32768 || v.number > 32767) return 6;
  if (d->field == FormField::kSize && v.number < 0) return kErrBadValue;
  f.*d->number = static_cast<int>(v.number);
  if (f.window != 0) port_->Move(f.window, f.left, f.top, f.width, f.height);
  return 0;
}

int32_t Host::GetFormProperty(const Form& f, const std::string& name,
                              Literal* out) {
  const FormPropertyDef* d = FormProperty(name);
  if (d == nullptr) return kErrNoSuchProperty;
  switch (d->field) {
    case FormField::kCaption:
      *out = Literal::Text(f.caption);
      break;
    case FormField::kColor:
      *out = Literal::Number(f.back_color);
      break;
    default:
      *out = Literal::Number(f.*d->number);
      break;
  }
  return 0;
}

// ---- Unloading, switching, adding ----

void Host::UnloadForm(Form* f) {
  // Hidden first: a control destroyed on a form on the screen makes the
  // platform repaint and reposition what lay under it, once a control.
  if (f->window != 0) port_->Show(f->window, false);
  for (auto& c : f->controls) DestroyControl(*c);
  f->controls.clear();
  if (f->window != 0) port_->DestroyWindow(f->window);
  f->window = 0;
  strings_.ReleaseOwner(f->number);
  for (auto it = forms_.begin(); it != forms_.end(); ++it) {
    if (it->get() == f) {
      forms_.erase(it);
      break;
    }
  }
}

bool Host::SwitchMode(Form** f, int16_t mode, std::string* error) {
  return Rebuild(f, SaveForm(**f), mode, error);
}

bool Host::Rebuild(Form** f, const FormDocument& doc, int16_t mode,
                   std::string* error) {
  const std::string folder = (*f)->folder;
  UnloadForm(*f);
  *f = nullptr;
  mode_ = mode;
  return LoadForm(doc, folder, f, error);
}

Control* Host::AddControl(Form* f, const std::string& class_name, int left,
                          int top, std::string* error) {
  const ControlClass* cls = FindClass(class_name);
  if (cls == nullptr) {
    *error = "unknown control class " + class_name;
    return nullptr;
  }
  std::string name;
  for (int n = 1; n < 100000; ++n) {
    name = cls->default_name + std::to_string(n);
    if (FindControl(*f, name) == nullptr) break;
  }
  Control* c = NewControl(*f, *cls, name);
  if (c == nullptr) {
    *error = "out of memory";
    return nullptr;
  }
  c->std.left = left;
  c->std.top = top;
  if (!MakeControlWindow(*port_, *c, mode_)) {
    *error = "the window of " + name + " cannot be made";
    RemoveControl(c);
    return nullptr;
  }
  return c;
}

// ---- What the port reports ----

void Host::OnUserMoved(Control& c, int left, int top, int width, int height) {
  c.std.left = left;
  c.std.top = top;
  c.std.width = width;
  c.std.height = height;
}

}  // namespace host
