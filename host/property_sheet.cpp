// property_sheet.cpp - the sheet's window, its rows and its commands.
#include "host/property_sheet.h"

#include <cstdio>

#include "controls/interface/host_messages.h"
#include "host/property_path.h"
#include "host/standard_members.h"
#include "platform/win16/win16.h"

namespace host {
namespace {

constexpr char kSheetClass[] = "HostSheet";
constexpr const char* kFormRows[] = {"Caption", "Left",   "Top",
                                     "Width",   "Height", "BackColor"};
constexpr int kFormColorRow = 5;

PropertySheet* g_sheet = nullptr;

HWND Child(HWND parent, const char* cls, const char* text, DWORD style, int x,
           int y, int w, int h, int id) {
  HWND c = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w,
                           h, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                           GetModuleHandleA(nullptr), nullptr);
  SendMessageA(c, WM_SETFONT,
               reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
  return c;
}

std::string WindowText(HWND w) {
  const int n = GetWindowTextLengthA(w);
  std::string s(static_cast<size_t>(n) + 1, '\0');
  GetWindowTextA(w, s.data(), n + 1);
  s.resize(static_cast<size_t>(n));
  return s;
}

// A value as the edit field shows it (colours as &H00BBGGRR).
std::string Shown(const Literal& v, bool color) {
  if (v.is_text) return v.text;
  if (!color) return std::to_string(v.number);
  char buf[16];
  std::snprintf(buf, sizeof buf, "&H%08X", static_cast<unsigned>(v.number));
  return buf;
}

// The text typed read as a number when the whole of it is one.
Literal Typed(const std::string& text) {
  Literal n;
  size_t used = 0;
  std::string why;
  if (ReadLiteral(text, &n, &used, &why) && used == text.size()) return n;
  return Literal::Text(text);
}

}  // namespace

PropertySheet::PropertySheet(Host* host, WinePort* port, Form* form,
                             Owner* owner)
    : host_(host), port_(port), owner_(owner), form_(form) {
  g_sheet = this;
  WNDCLASSA wc{};
  wc.lpfnWndProc = SheetProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kSheetClass;
  RegisterClassA(&wc);
  sheet_ =
      CreateWindowExA(0, kSheetClass, "Properties",
                      WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                      form->left + form->width + 8, form->top, 280, 460,
                      nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  object_ = Child(sheet_, "STATIC", "", SS_LEFT, 8, 8, 256, 16, kObject);
  list_ =
      Child(sheet_, "LISTBOX", "",
            WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_USETABSTOPS,
            8, 28, 256, 260, kList);
  int tab = 80;
  SendMessageA(list_, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tab));
  edit_ = Child(sheet_, "EDIT", "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 8,
                294, 200, 22, kEdit);
  edit_proc_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
      edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc)));
  choice_ =
      Child(sheet_, "COMBOBOX", "", WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL,
            8, 294, 200, 160, kChoice);
  ShowWindow(choice_, SW_HIDE);
  Child(sheet_, "BUTTON", "...", WS_TABSTOP | BS_PUSHBUTTON, 214, 294, 50, 22,
        kPopup);
  Child(sheet_, "BUTTON", "Set", WS_TABSTOP | BS_DEFPUSHBUTTON, 8, 322, 80, 24,
        kSet);
  Child(sheet_, "BUTTON", "Save", WS_TABSTOP | BS_PUSHBUTTON, 184, 322, 80, 24,
        kSave);
  status_ = Child(sheet_, "STATIC", "", SS_LEFT, 8, 354, 256, 32, kStatus);
  classes_ =
      Child(sheet_, "COMBOBOX", "", WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL,
            8, 392, 120, 120, kClasses);
  for (const auto& cls : host_->classes()) {
    SendMessageA(classes_, CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(cls->class_name.c_str()));
  }
  SendMessageA(classes_, CB_SETCURSEL, 0, 0);
  Child(sheet_, "BUTTON", "Add", WS_TABSTOP | BS_PUSHBUTTON, 134, 392, 60, 24,
        kAdd);
  run_ = Child(sheet_, "BUTTON", "Run", WS_TABSTOP | BS_PUSHBUTTON, 204, 392,
               60, 24, kRun);
}

PropertySheet::~PropertySheet() {
  if (IsWindow(sheet_)) DestroyWindow(sheet_);
  g_sheet = nullptr;
}

void PropertySheet::Status(const std::string& text) {
  SetWindowTextA(status_, text.c_str());
}

void PropertySheet::SetRunning(bool running) {
  SetWindowTextA(run_, running ? "Design" : "Run");
}

void PropertySheet::Show(Form* f, Control* c) {
  form_ = f;
  selected_ = c;
  SetWindowTextA(object_,
                 c != nullptr
                     ? (c->name + " (" + c->cls->class_name + ")").c_str()
                     : (f->name + " (form)").c_str());
  Fill();
  SendMessageA(list_, LB_SETCURSEL, 0, 0);
  ShowRow();
}

void PropertySheet::Refresh() {
  Fill();
  ShowRow();
}

int PropertySheet::ChosenRow() const {
  const LRESULT row = SendMessageA(list_, LB_GETCURSEL, 0, 0);
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return -1;
  return rows_[static_cast<size_t>(row)];
}

void PropertySheet::Fill() {
  const LRESULT keep = SendMessageA(list_, LB_GETCURSEL, 0, 0);
  SendMessageA(list_, WM_SETREDRAW, FALSE, 0);
  SendMessageA(list_, LB_RESETCONTENT, 0, 0);
  rows_.clear();
  auto add = [&](const std::string& name, const std::string& value, int i) {
    const std::string row = name + "\t" + value;
    SendMessageA(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    rows_.push_back(i);
  };
  if (selected_ == nullptr) {
    for (int i = 0; i < 6; ++i) {
      Literal v;
      (void)host_->GetFormProperty(*form_, kFormRows[i], &v);
      add(kFormRows[i], Shown(v, i == kFormColorRow), i);
    }
  } else {
    const auto& props = selected_->cls->properties;
    for (size_t i = 0; i < props.size(); ++i) {
      const PropertyDef& p = props[i];
      if (p.standard ? p.number == kStdReserved23 : p.Has(kPropNoDesign))
        continue;
      const int index = static_cast<int>(i);
      add(p.name, host_->DisplayValue(*selected_, index), index);
    }
  }
  if (keep >= 0)
    SendMessageA(list_, LB_SETCURSEL, static_cast<WPARAM>(keep), 0);
  SendMessageA(list_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list_, nullptr, TRUE);
}

void PropertySheet::ShowRow() {
  const int index = ChosenRow();
  if (index < 0) return;
  bool choices = false;
  if (selected_ == nullptr) {
    Literal v;
    (void)host_->GetFormProperty(*form_, kFormRows[index], &v);
    SetWindowTextA(edit_, Shown(v, false).c_str());
  } else {
    const PropertyDef& p =
        selected_->cls->properties[static_cast<size_t>(index)];
    const uint32_t type = PropertyType(p);
    Literal v;
    const int32_t r = host_->GetProperty(*selected_, index, nullptr, &v);
    if (type == kTypeEnum || type == kTypeBool) {
      choices = true;
      SendMessageA(choice_, CB_RESETCONTENT, 0, 0);
      const int largest = type == kTypeBool ? 1 : EnumLargest(p);
      for (int i = 0; i <= largest; ++i) {
        std::string text = type == kTypeBool ? (i == 0 ? "False" : "True")
                           : static_cast<size_t>(i) < p.enum_texts.size()
                               ? p.enum_texts[static_cast<size_t>(i)]
                               : std::to_string(i);
        SendMessageA(choice_, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(text.c_str()));
      }
      const int64_t at = type == kTypeBool ? (v.number != 0 ? 1 : 0) : v.number;
      SendMessageA(choice_, CB_SETCURSEL, r == 0 ? static_cast<WPARAM>(at) : 0,
                   0);
    } else {
      SetWindowTextA(edit_, r == 0 ? Shown(v, type == kTypeColor).c_str() : "");
    }
  }
  ShowWindow(edit_, choices ? SW_HIDE : SW_SHOW);
  ShowWindow(choice_, choices ? SW_SHOW : SW_HIDE);
}

void PropertySheet::Apply() {
  const int index = ChosenRow();
  if (index < 0) return;
  const std::string text = WindowText(edit_);
  int32_t r;
  std::string name;
  if (selected_ == nullptr) {
    name = kFormRows[index];
    r = host_->SetFormProperty(*form_, name,
                               index != 0 ? Typed(text) : Literal::Text(text));
  } else {
    const PropertyDef& p =
        selected_->cls->properties[static_cast<size_t>(index)];
    name = selected_->name + "." + p.name;
    const uint32_t type = PropertyType(p);
    Literal v = Literal::Text(text);
    if (type == kTypeEnum || type == kTypeBool) {
      const LRESULT at = SendMessageA(choice_, CB_GETCURSEL, 0, 0);
      v = Literal::Number(type == kTypeBool ? (at == 1 ? -1 : 0) : at);
    } else if (type != kTypeText) {
      v = Typed(text);
    }
    const Geometry* g = OwnGeometry(*selected_->cls, p);
    r = g != nullptr ? MoveSelected(*g, v)
                     : host_->SetProperty(*selected_, index, nullptr, v, true);
  }
  if (r != 0) {
    const std::string what =
        "error " + std::to_string(r) + ": " + host_->ErrorText(r);
    Status(what);
    std::fprintf(stderr, "%s: %s\n", name.c_str(), what.c_str());
  } else {
    Status(name + " set");
  }
  Refresh();
  owner_->Changed();
}

int32_t PropertySheet::MoveSelected(const Geometry& g, const Literal& v) {
  if (v.is_text) return 13;
  if (v.number < (g.size ? 0 : -32768) || v.number > 32767) return kErrBadValue;
  StandardValues s = selected_->std;
  s.*g.field = static_cast<int>(v.number);
  port_->Move(selected_->window, s.left, s.top, s.width, s.height);
  host_->OnUserMoved(*selected_, s.left, s.top, s.width, s.height);
  return 0;
}

void PropertySheet::Popup() {
  const int index = ChosenRow();
  if (selected_ == nullptr || index < 0) return;
  const int32_t popup = host_->Dispatch(*selected_, HM_PROPERTYPOPUP,
                                        static_cast<HostWParam>(index), 0);
  if (popup == 0) {
    Status("no editor for " +
           selected_->cls->properties[static_cast<size_t>(index)].name);
    return;
  }
  HWND w = win16::ToNative(static_cast<win16::Hwnd16>(popup & 0xFFFF));
  port_->RunPopup(reinterpret_cast<uintptr_t>(w));
  Refresh();
  owner_->Changed();
}

// ---- The value field: typing replaces the value ----

LRESULT CALLBACK PropertySheet::EditProc(HWND window, UINT m, WPARAM w,
                                         LPARAM l) {
  const WNDPROC original = g_sheet->edit_proc_;
  switch (m) {
    case WM_SETFOCUS:
      // After the click that brought the focus has placed the caret.
      PostMessageA(window, EM_SETSEL, 0, -1);
      break;
    case WM_CHAR:
      if (w == 0x01) {  // Ctrl+A
        SendMessageA(window, EM_SETSEL, 0, -1);
        return 0;
      }
      break;
    default:
      break;
  }
  return CallWindowProcA(original, window, m, w, l);
}

// ---- The sheet's own messages ----

LRESULT CALLBACK PropertySheet::SheetProc(HWND window, UINT m, WPARAM w,
                                          LPARAM l) {
  if (g_sheet == nullptr) return DefWindowProcA(window, m, w, l);
  return g_sheet->Message(window, m, w, l);
}

LRESULT PropertySheet::Message(HWND window, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_COMMAND:
      switch (LOWORD(w)) {
        case kList:
          if (HIWORD(w) == LBN_SELCHANGE) ShowRow();
          if (HIWORD(w) == LBN_DBLCLK) Popup();
          return 0;
        case kSet:
          Apply();
          return 0;
        case kPopup:
          Popup();
          return 0;
        case kSave:
          owner_->Save();
          return 0;
        case kAdd: {
          const LRESULT at = SendMessageA(classes_, CB_GETCURSEL, 0, 0);
          if (at >= 0 && static_cast<size_t>(at) < host_->classes().size())
            owner_->AddControl(
                host_->classes()[static_cast<size_t>(at)]->class_name);
          return 0;
        }
        case kRun:
          owner_->ToggleRun();
          return 0;
        default:
          return 0;
      }
    case WM_KEYDOWN:
      owner_->OnKey(m, w);
      return 0;
    case WM_CLOSE:
      owner_->CloseAsked();
      return 0;
    default:
      return DefWindowProcA(window, m, w, l);
  }
}

}  // namespace host
