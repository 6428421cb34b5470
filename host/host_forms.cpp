// host_forms.cpp - building a form from its document and saving it back;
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
#include <unistd.h>

#include <cstdio>

#include "host/host.h"
#include "host/standard_members.h"

namespace host {
namespace {

// Turns a form document into a live form and back. LoadForm loads the libraries first, because the
// controls' classes come from them, then makes the form's record and window, and then the controls
// one by one in document order. Once the record exists, a fault unloads the whole form again and
// reports the document's line. SaveForm reads the same state back into a document, and Rebuild
// unloads a form and feeds a document to LoadForm, so a mode switch is save, unload and load. Form
// and control pointers from before a rebuild are dead after it.
std::string LineError(int line, const std::string& what) {
  return "line " + std::to_string(line) + ": " + what;
}

// The values index kFormNames and the field array in SetFormProperty, so the order of all three
// must agree, and the count must stay last.
enum FormProperty {
  kFormCaption,
  kFormLeft,
  kFormTop,
  kFormWidth,
  kFormHeight,
  kFormBackColor,
  kFormPropertyCount
};
// The array's size comes from the enum: a name left out would become a null pointer and reach
// strcasecmp.
constexpr const char* kFormNames[kFormPropertyCount] = {
    "Caption", "Left", "Top", "Width", "Height", "BackColor"};

// Position and size in a form file are always the window's, whether or not
// the class lists the standard properties (a class may keep a record of the
// same name, which then follows the window's size messages).
int GeometryNumber(const std::string& name) {
  static constexpr std::pair<const char*, int> kNames[] = {
      {"Left", kStdLeft},
      {"Top", kStdTop},
      {"Width", kStdWidth},
      {"Height", kStdHeight}};
  for (const auto& [n, number] : kNames) {
    if (strcasecmp(name.c_str(), n) == 0) return number;
  }
  return -1;
}

int FormPropertyIndex(const std::string& name) {
  for (int i = 0; i < kFormPropertyCount; ++i) {
    if (strcasecmp(name.c_str(), kFormNames[i]) == 0) return i;
  }
  return -1;
}

}  // namespace

bool Host::ResolveLibrary(const std::string& name, const std::string& folder,
                          std::string* path) const {
  // A name with a slash is a path: "lib/a.so" with folder "/forms" gives "/forms/lib/a.so". An
  // absolute path, or any path when the folder is empty, is kept as it is.
  if (name.find('/') != std::string::npos) {
    *path = name[0] == '/' || folder.empty() ? name : folder + "/" + name;
    return true;
  }
  for (const std::string& dir : library_folders_) {
    // Both spellings are tried in one folder before the next, so an earlier folder wins over a
    // better suffix.
    for (const char* suffix : {".dll.so", ""}) {
      *path = dir + "/" + name + suffix;
      if (access(path->c_str(), R_OK) == 0) return true;
    }
  }
  *path = name;  // the platform's own search
  // Not finding the file is no failure here; the bare name goes on to the loader, and its error is
  // the one reported.
  return true;
}

// ---- The form's own properties ----

int32_t Host::SetFormProperty(Form& f, const std::string& name,
                              const Literal& v) {
  const int i = FormPropertyIndex(name);
  if (i < 0) return kErrNoSuchProperty;
  if (i == kFormCaption) {
    // A number is accepted as a caption and becomes its decimal text: 12 gives "12".
    f.caption = v.is_text ? v.text : std::to_string(v.number);
    if (f.window != 0) port_->SetText(f.window, f.caption);
    return 0;
  }
  if (v.is_text) return 13;
  if (i == kFormBackColor) {
    if (v.number < 0 || v.number > 0xFFFFFFFFLL) return 6;
    f.back_color = static_cast<uint32_t>(v.number);
    if (f.window != 0) port_->Invalidate(f.window);
    return 0;
  }
  // Geometry is held to 16-bit signed range: 32768 is an overflow (6), while a width of -1 is in
  // range but a bad value.
  if (v.number < -32768 || v.number > 32767) return 6;
  const int n = static_cast<int>(v.number);
  if ((i == kFormWidth || i == kFormHeight) && n < 0) return kErrBadValue;
  // Caption and BackColor have returned above, so i is 1 to 4 and the null at index 0 is not
  // reached.
  int* field[] = {nullptr, &f.left, &f.top, &f.width, &f.height};
  *field[i] = n;
  // During LoadForm there is no window yet: the values are only stored, and CreateFormWindow gets
  // them with the form.
  if (f.window != 0) port_->Move(f.window, f.left, f.top, f.width, f.height);
  return 0;
}

int32_t Host::GetFormProperty(Form& f, const std::string& name, Literal* out) {
  switch (FormPropertyIndex(name)) {
    case kFormCaption:
      *out = Literal::Text(f.caption);
      return 0;
    case kFormLeft:
      *out = Literal::Number(f.left);
      return 0;
    case kFormTop:
      *out = Literal::Number(f.top);
      return 0;
    case kFormWidth:
      *out = Literal::Number(f.width);
      return 0;
    case kFormHeight:
      *out = Literal::Number(f.height);
      return 0;
    case kFormBackColor:
      *out = Literal::Number(f.back_color);
      return 0;
    // An unknown name has index -1 and lands here, with *out untouched.
    default:
      return kErrNoSuchProperty;
  }
}

// ---- Loading ----

bool Host::LoadForm(const FormDocument& doc, const std::string& folder,
                    Form** out, std::string* error) {
  for (size_t i = 0; i < doc.libraries.size(); ++i) {
    const int line = i < doc.library_lines.size() ? doc.library_lines[i] : 0;
    std::string path, why;
    if (!ResolveLibrary(doc.libraries[i], folder, &path) ||
        !LoadControlLibrary(path, &why)) {
      *error = LineError(line, "control library " + path + ": " + why);
      return false;
    }
  }
  // The counter has wrapped after 65535 forms. A number is not used twice, as it is the upper half
  // of control handles and the owner of strings.
  if (next_form_ == 0) {
    *error = "too many forms were loaded";
    return false;
  }
  // The form joins forms_ before it has controls, because ControlOf searches there and controls
  // may call back by handle while they are being built.
  forms_.push_back(std::make_unique<Form>());
  Form& f = *forms_.back();
  f.number = next_form_++;
  f.name = doc.name;
  f.caption = doc.name;
  f.libraries = doc.libraries;
  f.folder = folder;
  // After this call f is gone, so callers must return at once. Their messages are built before the
  // unload and may still use f.name.
  auto fail = [&](int line, const std::string& what) {
    *error = LineError(line, what);
    UnloadForm(&f);
    return false;
  };
  for (const SavedProperty& p : doc.properties) {
    const int32_t r = SetFormProperty(f, p.name, p.value);
    if (r != 0) {
      return fail(p.line, "form " + f.name + "." + p.name + ": error " +
                              std::to_string(r) + ": " + ErrorText(r));
    }
  }
  f.window = port_->CreateFormWindow(f);
  if (f.window == 0) return fail(0, "the form's window cannot be made");

  for (const FormControl& fc : doc.controls) {
    const ControlClass* cls = FindClass(fc.class_name);
    if (cls == nullptr) {
      return fail(fc.line, "unknown control class " + fc.class_name);
    }
    Control* c = NewControl(f, *cls, fc.name);
    if (c == nullptr)
      return fail(fc.line, "out of memory for control " + fc.name);
    // Holds pointers into the document, which stays unchanged for the whole load.
    std::vector<std::pair<int, const SavedProperty*>> later;
    for (const SavedProperty& sp : fc.properties) {
      const int geometry = GeometryNumber(sp.name);
      if (geometry >= 0 &&
          cls->FindStandard(static_cast<uint8_t>(geometry)) < 0) {
        // The width test relies on the numbers of Width and Height coming after those of Left and
        // Top. Left = -5 is accepted, Width = -5 is not; this path bypasses SetProperty, so it
        // makes the checks itself.
        if (sp.value.is_text || sp.value.number < -32768 ||
            sp.value.number > 32767 ||
            (geometry >= kStdWidth && sp.value.number < 0)) {
          return fail(sp.line, fc.name + "." + sp.name +
                                   ": error 380: " + ErrorText(380));
        }
        const int v = static_cast<int>(sp.value.number);
        StandardValues& s = c->std;
        (geometry == kStdLeft    ? s.left
         : geometry == kStdTop   ? s.top
         : geometry == kStdWidth ? s.width
                                 : s.height) = v;
        continue;
      }
      const int i = cls->FindProperty(sp.name);
      if (i < 0) {
        return fail(sp.line, cls->class_name + " has no property " + sp.name);
      }
      const PropertyDef& p = cls->properties[static_cast<size_t>(i)];
      if (p.standard && p.number == kStdName) {
        return fail(sp.line, "the name is given on the Begin line");
      }
      // A saved entry has a name and one value but no element, so it could not say which element
      // it means. SaveForm skips these properties too.
      if (p.Has(kPropIndexed) && !p.standard) {
        return fail(sp.line, sp.name + " is indexed and cannot be saved");
      }
      if (p.standard || p.Has(kPropPreset)) {
        // Standard values are kept until the window exists; presets go to
        // the control now, before its window.
        const int32_t r = SetProperty(*c, i, nullptr, sp.value, false);
        if (r != 0) {
          return fail(sp.line, fc.name + "." + sp.name + ": error " +
                                   std::to_string(r) + ": " + ErrorText(r));
        }
      } else {
        later.emplace_back(i, &sp);
      }
    }
    if (!MakeWindow(*c)) {
      return fail(fc.line, "the window of " + fc.name + " (" + cls->base_class +
                               ") cannot be made");
    }
    // The last argument marks the value as not coming from the user's program, so the mode check
    // is left out and values barred at run time can still load in run mode.
    for (const auto& [i, sp] : later) {
      const int32_t r = SetProperty(*c, i, nullptr, sp->value, false);
      if (r != 0) {
        return fail(sp->line, fc.name + "." + sp->name + ": error " +
                                  std::to_string(r) + ": " + ErrorText(r));
      }
    }
  }
  // Runs once after the last control, when the tab indexes of the whole form are known.
  OrderTabs(f, nullptr);
  // *out is set only after everything has succeeded; Rebuild relies on this to leave a null
  // pointer on failure.
  port_->Show(f.window, true);
  *out = &f;
  return true;
}

// ---- Saving ----

FormDocument Host::SaveForm(const Form& f) {
  FormDocument doc;
  doc.libraries = f.libraries;
  doc.name = f.name;
  doc.properties = {
      {"Caption", Literal::Text(f.caption)},
      {"Left", Literal::Number(f.left)},
      {"Top", Literal::Number(f.top)},
      {"Width", Literal::Number(f.width)},
      {"Height", Literal::Number(f.height)},
      {"BackColor", Literal::Number(f.back_color)},
  };
  const StandardValues defaults;
  for (const auto& cp : f.controls) {
    Control& c = *cp;
    FormControl fc;
    fc.class_name = c.cls->class_name;
    fc.name = c.name;
    // Geometry is written in every case, from the record that moves by the user and by the Move
    // method keep up to date.
    fc.properties = {{"Left", Literal::Number(c.std.left)},
                     {"Top", Literal::Number(c.std.top)},
                     {"Width", Literal::Number(c.std.width)},
                     {"Height", Literal::Number(c.std.height)}};
    for (size_t i = 0; i < c.cls->properties.size(); ++i) {
      const PropertyDef& p = c.cls->properties[i];
      Literal v;
      // This also skips a class's own property of the same name, which would otherwise appear
      // twice in the file.
      if (GeometryNumber(p.name) >= 0) continue;  // written above
      if (p.standard) {
        const StandardPropertyDef& s = StandardProperty(p.number);
        if (!s.saved) continue;
        if (GetProperty(c, static_cast<int>(i), nullptr, &v) != 0) continue;
        // The rest when they differ from a new control's, fonts when one
        // was given.
        const bool font = p.number >= kStdFontName && p.number <= kStdFontSize;
        if (font && !c.std.font_set) continue;
        if (!font) {
          Literal d;
          switch (p.number) {
            case kStdIndex:
              d = Literal::Number(defaults.index);
              break;
            case kStdBackColor:
              d = Literal::Number(defaults.back_color);
              break;
            case kStdForeColor:
              d = Literal::Number(defaults.fore_color);
              break;
            case kStdEnabled:
            case kStdVisible:
            case kStdTabStop:
              // True is -1 here, so an enabled control writes nothing and a disabled one writes 0.
              d = Literal::Number(-1);
              break;
            case kStdTabIndex:
              // NewControl counts tab indexes from 0, so -2 does not match them and the index is
              // written.
              d = Literal::Number(-2);
              break;  // always
            case kStdCaption:
            case kStdDragIcon:
            case kStdTag:
              d = Literal::Text("");
              break;
            default:
              d = Literal::Number(0);
              break;
          }
          // A value left out here comes back on loading only because a new control starts with the
          // same default.
          if (v == d) continue;
        }
      } else {
        if (!p.Has(kPropSaved) || p.Has(kPropIndexed)) continue;
        if (GetProperty(c, static_cast<int>(i), nullptr, &v) != 0) continue;
      }
      fc.properties.push_back({p.name, v});
    }
    doc.controls.push_back(std::move(fc));
  }
  return doc;
}

void Host::UnloadForm(Form* f) {
  // The records stay in the vector until all controls are destroyed, so a control called during
  // this loop can still be found by its handle.
  for (auto& c : f->controls) DestroyControl(*c);
  f->controls.clear();
  if (f->window != 0) port_->DestroyWindow(f->window);
  f->window = 0;
  // Comes after the controls, which may use their strings until the end; it collects those that no
  // data block held.
  strings_.ReleaseOwner(f->number);
  for (auto it = forms_.begin(); it != forms_.end(); ++it) {
    if (it->get() == f) {
      forms_.erase(it);
      break;
    }
  }
}

bool Host::SwitchMode(Form** f, int16_t mode, std::string* error) {
  // The document is complete before Rebuild unloads the form. Only what SaveForm writes survives
  // the switch; indexed and unsaved properties start afresh.
  return Rebuild(f, SaveForm(**f), mode, error);
}

bool Host::Rebuild(Form** f, const FormDocument& doc, int16_t mode,
                   std::string* error) {
  // Copied because the form that holds it is destroyed on the next line.
  const std::string folder = (*f)->folder;
  UnloadForm(*f);
  *f = nullptr;
  // Changed between the two steps, so the old controls go in the old mode and the new ones start
  // in the new. The mode belongs to the whole host and stays changed if the load fails.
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
  // Takes the lowest free number: with 1 and 3 in use, the new control gets 2.
  for (int n = 1; n < 100000; ++n) {
    name = cls->default_name + std::to_string(n);
    if (FindControl(*f, name) == nullptr) break;
  }
  Control* c = NewControl(*f, *cls, name);
  if (c == nullptr) {
    *error = "out of memory";
    return nullptr;
  }
  // Set before the window is made, so it is created in place; width and height keep the record's
  // defaults.
  c->std.left = left;
  c->std.top = top;
  if (!MakeWindow(*c)) {
    *error = "the window of " + name + " cannot be made";
    // Takes back what NewControl added, so a failed call leaves no record in the form.
    RemoveControl(c);
    return nullptr;
  }
  return c;
}

// ---- What the port reports ----

void Host::OnUserMoved(Control& c, int left, int top, int width, int height) {
  // The window has already moved, so only the record follows. Calling the port's Move here would
  // be a second move.
  c.std.left = left;
  c.std.top = top;
  c.std.width = width;
  c.std.height = height;
}

}  // namespace host
