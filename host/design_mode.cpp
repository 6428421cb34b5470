// design_mode.cpp - the property sheet and the pointer at design time.
#include "host/design_mode.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "controls/interface/host_messages.h"
#include "host/standard_members.h"
#include "platform/win16/win16.h"

namespace host {
namespace {

constexpr char kSheetClass[] = "HostSheet";
constexpr int kGrip = 6;
enum Id {
  kObject = 10,
  kList = 11,
  kEdit = 12,
  kChoice = 13,
  kSet = IDOK,
  kPopup = 15,
  kSave = 16,
  kStatus = 17,
  kClasses = 18,
  kAdd = 19,
  kRun = 20
};
constexpr const char* kFormRows[] = {"Caption", "Left",   "Top",
                                     "Width",   "Height", "BackColor"};

DesignSession* g_session = nullptr;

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

uint32_t TypeOf(const PropertyDef& p) {
  return p.standard ? StandardProperty(p.number).type : p.type();
}

}  // namespace

DesignSession::DesignSession(Host* host, WinePort* port, Form* form,
                             std::string path)
    : host_(host), port_(port), form_(form), path_(std::move(path)) {
  g_session = this;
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
  port_->SetDesignInput(this);
  port_->SetDialogWindow(sheet_);
  SetWindowTextA(reinterpret_cast<HWND>(form_->window),
                 (form_->caption + " (design)").c_str());
  Select(form_->controls.empty() ? nullptr : form_->controls.front().get());
}

DesignSession::~DesignSession() {
  port_->SetDesignInput(nullptr);
  port_->SetDialogWindow(nullptr);
  if (IsWindow(sheet_)) DestroyWindow(sheet_);
  g_session = nullptr;
}

void DesignSession::Status(const std::string& text) {
  SetWindowTextA(status_, text.c_str());
}

void DesignSession::Select(Control* c) {
  selected_ = c;
  SetWindowTextA(object_,
                 c != nullptr
                     ? (c->name + " (" + c->cls->class_name + ")").c_str()
                     : (form_->name + " (form)").c_str());
  Fill();
  SendMessageA(list_, LB_SETCURSEL, 0, 0);
  ShowRow();
  InvalidateRect(reinterpret_cast<HWND>(form_->window), nullptr, TRUE);
}

void DesignSession::Fill() {
  const LRESULT keep = SendMessageA(list_, LB_GETCURSEL, 0, 0);
  SendMessageA(list_, WM_SETREDRAW, FALSE, 0);
  SendMessageA(list_, LB_RESETCONTENT, 0, 0);
  rows_.clear();
  if (selected_ == nullptr) {
    for (int i = 0; i < 6; ++i) {
      Literal v;
      (void)host_->GetFormProperty(*form_, kFormRows[i], &v);
      std::string shown = v.is_text ? v.text : std::to_string(v.number);
      if (i == 5) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "&H%08X",
                      static_cast<unsigned>(v.number));
        shown = buf;
      }
      const std::string row = std::string(kFormRows[i]) + "\t" + shown;
      SendMessageA(list_, LB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(row.c_str()));
      rows_.push_back(i);
    }
  } else {
    const auto& props = selected_->cls->properties;
    for (size_t i = 0; i < props.size(); ++i) {
      const PropertyDef& p = props[i];
      if (p.standard ? p.number == kStdReserved23 : p.Has(kPropNoDesign))
        continue;
      const std::string row =
          p.name + "\t" + host_->DisplayValue(*selected_, static_cast<int>(i));
      SendMessageA(list_, LB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(row.c_str()));
      rows_.push_back(static_cast<int>(i));
    }
  }
  if (keep >= 0)
    SendMessageA(list_, LB_SETCURSEL, static_cast<WPARAM>(keep), 0);
  SendMessageA(list_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list_, nullptr, TRUE);
}

void DesignSession::ShowRow() {
  const LRESULT row = SendMessageA(list_, LB_GETCURSEL, 0, 0);
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return;
  const int index = rows_[static_cast<size_t>(row)];
  bool choices = false;
  if (selected_ == nullptr) {
    Literal v;
    (void)host_->GetFormProperty(*form_, kFormRows[index], &v);
    SetWindowTextA(edit_,
                   (v.is_text ? v.text : std::to_string(v.number)).c_str());
  } else {
    const PropertyDef& p =
        selected_->cls->properties[static_cast<size_t>(index)];
    const uint32_t type = TypeOf(p);
    Literal v;
    const int32_t r = host_->GetProperty(*selected_, index, nullptr, &v);
    if (type == kTypeEnum || type == kTypeBool) {
      choices = true;
      SendMessageA(choice_, CB_RESETCONTENT, 0, 0);
      const int largest = type == kTypeBool ? 1
                          : p.standard ? (p.number == kStdDragMode ? 1 : 12)
                                       : p.enum_largest;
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
    } else if (r == 0) {
      std::string shown = v.is_text ? v.text : std::to_string(v.number);
      if (type == kTypeColor) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "&H%08X",
                      static_cast<unsigned>(v.number));
        shown = buf;
      }
      SetWindowTextA(edit_, shown.c_str());
    } else {
      SetWindowTextA(edit_, "");
    }
  }
  ShowWindow(edit_, choices ? SW_HIDE : SW_SHOW);
  ShowWindow(choice_, choices ? SW_SHOW : SW_HIDE);
}

void DesignSession::Apply() {
  const LRESULT row = SendMessageA(list_, LB_GETCURSEL, 0, 0);
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return;
  const int index = rows_[static_cast<size_t>(row)];
  const std::string text = WindowText(edit_);
  Literal v = Literal::Text(text);
  int32_t r;
  std::string name;
  if (selected_ == nullptr) {
    name = kFormRows[index];
    Literal n;
    size_t used = 0;
    std::string why;
    if (index != 0 && ReadLiteral(text, &n, &used, &why) && used == text.size())
      v = n;
    r = host_->SetFormProperty(*form_, name, v);
  } else {
    const PropertyDef& p =
        selected_->cls->properties[static_cast<size_t>(index)];
    name = selected_->name + "." + p.name;
    const uint32_t type = TypeOf(p);
    if (type == kTypeEnum || type == kTypeBool) {
      const LRESULT at = SendMessageA(choice_, CB_GETCURSEL, 0, 0);
      v = Literal::Number(type == kTypeBool ? (at == 1 ? -1 : 0) : at);
    } else if (type != kTypeText) {
      Literal n;
      size_t used = 0;
      std::string why;
      if (ReadLiteral(text, &n, &used, &why) && used == text.size()) v = n;
    }
    r = host_->SetProperty(*selected_, index, nullptr, v, true);
  }
  if (r != 0) {
    const std::string what =
        "error " + std::to_string(r) + ": " + host_->ErrorText(r);
    Status(what);
    std::fprintf(stderr, "%s: %s\n", name.c_str(), what.c_str());
  } else {
    Status(name + " set");
  }
  Fill();
  ShowRow();
  FormChanged();
}

void DesignSession::Popup() {
  const LRESULT row = SendMessageA(list_, LB_GETCURSEL, 0, 0);
  if (selected_ == nullptr || row < 0 ||
      static_cast<size_t>(row) >= rows_.size())
    return;
  const int index = rows_[static_cast<size_t>(row)];
  const int32_t popup = host_->Dispatch(*selected_, HM_PROPERTYPOPUP,
                                        static_cast<HostWParam>(index), 0);
  if (popup == 0) {
    Status("no editor for " +
           selected_->cls->properties[static_cast<size_t>(index)].name);
    return;
  }
  HWND w = win16::ToNative(static_cast<win16::Hwnd16>(popup & 0xFFFF));
  port_->RunPopup(reinterpret_cast<uintptr_t>(w));
  Fill();
  ShowRow();
  FormChanged();
}

bool DesignSession::Save() {
  const std::string text = WriteForm(host_->SaveForm(*form_));
  std::ofstream out(path_, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    Status("cannot write " + path_);
    std::fprintf(stderr, "cannot write %s\n", path_.c_str());
    return false;
  }
  Status("saved " + path_);
  std::printf("saved %s\n", path_.c_str());
  std::fflush(stdout);
  return true;
}

void DesignSession::FormChanged() {
  InvalidateRect(reinterpret_cast<HWND>(form_->window), nullptr, TRUE);
}

// ---- The pointer and keys on the form ----

LRESULT DesignSession::OnMouse(Control* c, UINT message, POINT point) {
  HWND form = reinterpret_cast<HWND>(form_->window);
  switch (message) {
    case WM_LBUTTONDOWN: {
      if (c == nullptr) {
        Select(nullptr);
        return 0;
      }
      if (c != selected_) Select(c);
      const StandardValues& s = c->std;
      start_ = RECT{s.left, s.top, s.left + s.width, s.top + s.height};
      from_ = point;
      dragging_ = true;
      sizing_ =
          point.x >= start_.right - kGrip && point.y >= start_.bottom - kGrip;
      SetCapture(reinterpret_cast<HWND>(c->window));
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (!dragging_ || selected_ == nullptr) return 0;
      const int dx = point.x - from_.x, dy = point.y - from_.y;
      RECT r = start_;
      if (sizing_) {
        r.right = std::max(r.left + 4, r.right + dx);
        r.bottom = std::max(r.top + 4, r.bottom + dy);
      } else {
        OffsetRect(&r, dx, dy);
      }
      port_->Move(selected_->window, r.left, r.top, r.right - r.left,
                  r.bottom - r.top);
      host_->OnUserMoved(*selected_, r.left, r.top, r.right - r.left,
                         r.bottom - r.top);
      InvalidateRect(form, nullptr, TRUE);
      return 0;
    }
    case WM_LBUTTONUP: {
      if (!dragging_) return 0;
      dragging_ = false;
      ReleaseCapture();
      if (selected_ != nullptr) {
        const StandardValues s = selected_->std;
        // Through the properties, so that the control hears of it.
        for (auto [n, v] : {std::pair{kStdLeft, s.left},
                            {kStdTop, s.top},
                            {kStdWidth, s.width},
                            {kStdHeight, s.height}}) {
          const int i = selected_->cls->FindStandard(n);
          if (i >= 0)
            (void)host_->SetProperty(*selected_, i, nullptr, Literal::Number(v),
                                     true);
        }
        Fill();
        ShowRow();
      }
      return 0;
    }
    default:
      return 0;
  }
}

void DesignSession::PaintMarks(HDC dc) {
  if (selected_ == nullptr) return;
  const StandardValues& s = selected_->std;
  RECT r{s.left - 2, s.top - 2, s.left + s.width + 2, s.top + s.height + 2};
  HBRUSH dark = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  FrameRect(dc, &r, dark);
  InflateRect(&r, -1, -1);
  FrameRect(dc, &r, dark);
  RECT grip{s.left + s.width, s.top + s.height, s.left + s.width + 5,
            s.top + s.height + 5};
  FillRect(dc, &grip, dark);
}

void DesignSession::OnKey(UINT message, WPARAM key) {
  if (message != WM_KEYDOWN) return;
  if (key == 'S' && GetKeyState(VK_CONTROL) < 0) Save();
  if (key == VK_DELETE && selected_ != nullptr) {
    const std::string name = selected_->name;
    host_->RemoveControl(selected_);
    Select(nullptr);
    Status(name + " removed");
  }
}

void DesignSession::AddChosen() {
  const LRESULT at = SendMessageA(classes_, CB_GETCURSEL, 0, 0);
  if (at < 0 || static_cast<size_t>(at) >= host_->classes().size()) return;
  std::string error;
  Control* c = host_->AddControl(
      form_, host_->classes()[static_cast<size_t>(at)]->class_name, 8, 8,
      &error);
  if (c == nullptr) {
    Status(error);
    return;
  }
  Select(c);
  Status(c->name + " added");
}

void DesignSession::PrintEvent(Control& c, const EventDef& e,
                               const std::vector<int32_t>& params) {
  if (e.name == "MouseMove") return;
  std::printf("event %s.%s", c.name.c_str(), e.name.c_str());
  for (int32_t p : params) std::printf(" %d", p);
  std::printf("\n");
  std::fflush(stdout);
}

void DesignSession::ToggleRun() {
  std::string error;
  selected_ = nullptr;
  bool ok;
  if (host_->mode() == kModeDesign) {
    design_doc_ = host_->SaveForm(*form_);
    ok = host_->Rebuild(&form_, design_doc_, kModeRun, &error);
    host_->SetEventSink(
        [this](Control& c, const EventDef& e, const std::vector<int32_t>& p) {
          PrintEvent(c, e, p);
        });
  } else {
    host_->SetEventSink(nullptr);
    ok = host_->Rebuild(&form_, design_doc_, kModeDesign, &error);
  }
  if (!ok) {
    // The document was built a moment ago: only a library could refuse it.
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(2);
  }
  const bool running = host_->mode() == kModeRun;
  SetWindowTextA(run_, running ? "Design" : "Run");
  SetWindowTextA(reinterpret_cast<HWND>(form_->window),
                 (form_->caption + (running ? " (run)" : " (design)")).c_str());
  Select(running || form_->controls.empty() ? nullptr
                                            : form_->controls.front().get());
  Status(running ? "running" : "design");
}

bool DesignSession::Step() {
  if (!form_->closed) return true;
  if (host_->mode() == kModeRun) {
    ToggleRun();
    return true;
  }
  return false;
}

// ---- The sheet's own messages ----

LRESULT CALLBACK DesignSession::SheetProc(HWND window, UINT m, WPARAM w,
                                          LPARAM l) {
  if (g_session == nullptr) return DefWindowProcA(window, m, w, l);
  return g_session->SheetMessage(window, m, w, l);
}

LRESULT DesignSession::SheetMessage(HWND window, UINT m, WPARAM w, LPARAM l) {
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
          Save();
          return 0;
        case kAdd:
          if (host_->mode() == kModeDesign) AddChosen();
          return 0;
        case kRun:
          ToggleRun();
          return 0;
        default:
          return 0;
      }
    case WM_KEYDOWN:
      OnKey(m, w);
      return 0;
    case WM_CLOSE:
      form_->closed = true;
      return 0;
    default:
      return DefWindowProcA(window, m, w, l);
  }
}

}  // namespace host
