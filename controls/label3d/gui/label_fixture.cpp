// label_fixture.cpp - the fixture's host table, form and control windows.
#include "controls/label3d/gui/label_fixture.h"

#include <cstdio>
#include <cstring>

#include "controls/interface/host_messages.h"
#include "controls/label3d/embosslbl.h"
#include "testing/gui/gui_test_tools.h"

namespace label3d::fixture {
namespace {

// Plays the host for Label3D controls in a test: a table of plain functions forwards the label's
// calls to the one Fixture in Fixture::current, which keeps controls, strings and recorded events.
// Window messages enter through FormProc or ControlProc. ControlMessage hands a control's messages
// to LABELWNDPROC, and what the label passes back reaches DefaultProc, which answers property
// messages itself and leaves the rest to the button procedure. The constructor sets current before
// linking the table or creating windows, since both can lead back into the fixture.
constexpr char kFormClass[] = "Label3DFixtureForm";
constexpr char kControlClass[] = "Label3DFixtureControl";
// RegisterClasses fills this in before any window of the control class exists; ControlProc and
// DefaultProc both end in it.
WNDPROC g_button_proc = nullptr;

Fixture& F() { return *Fixture::current; }

int32_t HOST_API OpRegister(HostInstance, const ControlModel* model,
                            const void*, uint32_t) {
  return model->procedure == LABELWNDPROC ? 1 : 0;
}
// The handle must be one that AddLabel made, because the result of Find is used at once. The
// block's address stays the same when more labels are added, since each is allocated on its own.
void* HOST_API OpDeref(HostControl c) { return F().Find(c)->data.get(); }
int32_t HOST_API OpDefault(HostControl c, HostWindow w, uint16_t m,
                           HostWParam wp, HostLParam lp) {
  return F().DefaultProc(c, w, m, wp, lp);
}
int32_t HOST_API OpFire(HostControl c, uint16_t e, void*) {
  F().Fire(c, e);
  return 0;
}
int32_t HOST_API OpSet(HostControl c, uint16_t p, HostLParam v) {
  return F().HostSet(c, p, v);
}
int32_t HOST_API OpGet(HostControl c, uint16_t p, void* d) {
  return F().HostGet(c, p, d);
}
HostString HOST_API OpCreateString(uint16_t, const char* t) {
  return F().MakeString(t);
}
void HOST_API OpDestroyString(HostString s) { F().DropString(s); }
char* HOST_API OpDerefString(HostString s) {
  return const_cast<char*>(F().StringText(s));
}
int16_t HOST_API OpMode() { return F().mode(); }
intptr_t HOST_API OpDialog(HostInstance i, const char* n, const void* p,
                           intptr_t s) {
  return F().Dialog(i, n, p, s);
}

// The braces clear the whole table first, so a slot not assigned here stays null.
HostOperations MakeTable() {
  HostOperations t{};
  t.slot[kSlotRegisterModel] = reinterpret_cast<void*>(OpRegister);
  t.slot[kSlotDerefControl] = reinterpret_cast<void*>(OpDeref);
  t.slot[kSlotDefaultProc] = reinterpret_cast<void*>(OpDefault);
  t.slot[kSlotFireEvent] = reinterpret_cast<void*>(OpFire);
  t.slot[kSlotSetProperty] = reinterpret_cast<void*>(OpSet);
  t.slot[kSlotGetProperty] = reinterpret_cast<void*>(OpGet);
  t.slot[kSlotCreateString] = reinterpret_cast<void*>(OpCreateString);
  t.slot[kSlotDestroyString] = reinterpret_cast<void*>(OpDestroyString);
  t.slot[kSlotDerefString] = reinterpret_cast<void*>(OpDerefString);
  t.slot[kSlotGetMode] = reinterpret_cast<void*>(OpMode);
  t.slot[kSlotDialogBox] = reinterpret_cast<void*>(OpDialog);
  return t;
}
// Static, because the label is given its address and calls through it long after the constructor
// has returned.
HostOperations g_table = MakeTable();

LRESULT CALLBACK FormProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (Fixture::current == nullptr) return DefWindowProcA(w, m, wp, lp);
  return F().FormMessage(w, m, wp, lp);
}

LRESULT CALLBACK ControlProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // The search compares 16-bit handles. While CreateWindowExA runs, the new window is not yet on
  // record, so its first messages are matched through creating instead, and the first of them
  // stores the window.
  Fixture::Control* c = Fixture::current
                            ? F().FindWindow16(win16::Bits(win16::To16(w)))
                            : nullptr;
  if (c == nullptr && Fixture::current) c = F().creating;
  if (c == nullptr) return CallWindowProcA(g_button_proc, w, m, wp, lp);
  if (c->window == nullptr) c->window = w;
  return F().ControlMessage(*c, w, m, wp, lp);
}

void RegisterClasses() {
  // Window classes last for the process, not for one Fixture, so later fixtures reuse the first
  // registration.
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSA button{};
  GetClassInfoA(nullptr, "button", &button);
  g_button_proc = button.lpfnWndProc;
  // Copying the button's class keeps its extra window bytes, which the button procedure needs when
  // it runs on these windows.
  WNDCLASSA control = button;
  // Without CS_DBLCLKS, a quick second click arrives as another button-down message, not as a
  // double click.
  control.style = 0;
  control.lpfnWndProc = ControlProc;
  control.hInstance = GetModuleHandleA(nullptr);
  control.lpszClassName = kControlClass;
  RegisterClassA(&control);
  WNDCLASSA form{};
  form.lpfnWndProc = FormProc;
  form.hInstance = GetModuleHandleA(nullptr);
  form.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  form.lpszClassName = kFormClass;
  RegisterClassA(&form);
}

COLORREF Platform(uint32_t colour) { return label3d::PlatformColour(colour); }

}  // namespace

Fixture* Fixture::current = nullptr;

Fixture::Fixture(int16_t mode, int width, int height) : mode_(mode) {
  current = this;
  RegisterClasses();
  VBHOSTLINK(&g_table);
  registered_ = VBINITCC(kHostVersion, mode == kModeDesign ? 0 : 1) != 0;
  RECT r{0, 0, width, height};
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  // width and height are the client size. The call moves the rectangle's edges outward for the
  // frame and caption, so left and top may be negative and the window size must be taken as
  // differences.
  AdjustWindowRect(&r, style, FALSE);
  form_ = CreateWindowExA(0, kFormClass, "Label3D form", style, 40, 40,
                          r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                          GetModuleHandleA(nullptr), nullptr);
  ShowWindow(form_, SW_SHOW);
  UpdateWindow(form_);
}

Fixture::~Fixture() {
  // Destroying a window still sends it messages, so current, the controls and their data must be
  // alive here. The brush goes after the form that used it, and current is cleared last.
  for (auto& c : controls_) DestroyWindow(c->window);
  DestroyWindow(form_);
  if (brush_) DeleteObject(brush_);
  current = nullptr;
}

HostControl Fixture::AddLabel(int x, int y, int width, int height) {
  auto c = std::make_unique<Control>();
  // The first label gets 0x00010001, the second 0x00010002. Controls are not removed from the
  // list, so no handle repeats, and 0 is free to mean failure.
  c->handle = 0x00010000u | static_cast<uint32_t>(controls_.size() + 1);
  c->back_color = back_;
  c->fore_color = fore_;
  c->data = std::make_unique<LabelData>();
  // A zero wave_file names no string, as string numbers start at 1, so WaveFile reads as empty
  // until one is set.
  std::memset(c->data.get(), 0, sizeof(LabelData));
  Control* raw = c.get();
  // Stored before the window is created, so that Find already knows the handle when the label's
  // procedure runs during creation.
  controls_.push_back(std::move(c));
  creating = raw;
  HWND w = CreateWindowExA(
      0, kControlClass, "", 0x4200000B | WS_VISIBLE, x, y, width, height, form_,
      reinterpret_cast<HMENU>(static_cast<intptr_t>(controls_.size())),
      GetModuleHandleA(nullptr), nullptr);
  creating = nullptr;
  raw->window = w;
  return w != nullptr ? raw->handle : 0;
}

Fixture::Control* Fixture::Find(HostControl c) {
  for (auto& x : controls_)
    if (x->handle == c) return x.get();
  return nullptr;
}

Fixture::Control* Fixture::FindWindow16(uint16_t window) {
  for (auto& x : controls_)
    if (x->window && win16::Bits(win16::To16(x->window)) == window)
      return x.get();
  return nullptr;
}

HWND Fixture::Window(HostControl c) const {
  for (auto& x : controls_)
    if (x->handle == c) return x->window;
  return nullptr;
}

LabelData& Fixture::Data(HostControl c) { return *Find(c)->data; }

// Calls the label's procedure directly, past ControlProc and the 16-bit conversion of messages;
// SetCaption instead goes through the window.
int32_t Fixture::Send(HostControl c, uint16_t message, HostWParam wparam,
                      HostLParam lparam) {
  return LABELWNDPROC(c, win16::Bits(win16::To16(Window(c))), message, wparam,
                      lparam);
}

int32_t Fixture::SetProperty(HostControl c, uint16_t property, intptr_t value) {
  return HostSet(c, property, value);
}

// Cleared first, so a property the label leaves unanswered reads as 0, not as an old value.
int32_t Fixture::GetProperty(HostControl c, uint16_t property, int32_t* value) {
  *value = 0;
  return HostGet(c, property, value);
}

void Fixture::SetCaption(HostControl c, const char* text) {
  SendMessageA(Window(c), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

void Fixture::SetWaveFile(HostControl c, const char* path) {
  HostSet(c, kLabelWaveFile, reinterpret_cast<HostLParam>(path));
}

std::string Fixture::WaveFile(HostControl c) {
  return StringText(Data(c).wave_file);
}

void Fixture::SetColours(COLORREF back, COLORREF fore) {
  back_ = back;
  fore_ = fore;
  // Only the stored colours change. Nothing is invalidated, so a visible label shows them when it
  // next paints.
  for (auto& c : controls_) {
    c->back_color = back;
    c->fore_color = fore;
  }
}

int Fixture::Paints(HostControl c) const {
  auto it = paints_.find(Window(c));
  return it == paints_.end() ? 0 : it->second;
}

HostString Fixture::MakeString(const char* text) {
  // Numbers only count up, so a dropped string's number is not handed to the next one. Null text
  // is stored as an empty string, which still counts in live_strings.
  const HostString s = next_string_++;
  strings_[s] = text != nullptr ? text : "";
  return s;
}

const char* Fixture::StringText(HostString s) {
  auto it = strings_.find(s);
  return it == strings_.end() ? "" : it->second.c_str();
}

void Fixture::DropString(HostString s) { strings_.erase(s); }

int32_t Fixture::DefaultProc(HostControl c, uint16_t window, uint16_t message,
                             HostWParam wparam, HostLParam lparam) {
  Control* x = Find(c);
  switch (message) {
    // Only the two colours and WaveFile can be read here; anything else returns kErrWriteOnly.
    // Reading WaveFile makes a new string with its own number, which stays in live_strings until
    // it is dropped.
    case HM_GETPROPERTY: {
      auto* out = reinterpret_cast<int32_t*>(lparam);
      if (wparam == kLabelBackColor)
        *out = static_cast<int32_t>(x->back_color);
      else if (wparam == kLabelForeColor)
        *out = static_cast<int32_t>(x->fore_color);
      else if (wparam == kLabelWaveFile)
        *out = static_cast<int32_t>(MakeString(StringText(x->data->wave_file)));
      else
        return kErrWriteOnly;
      return 0;
    }
    case HM_SETPROPERTY:
      // Other properties are accepted with 0 and change nothing.
      if (wparam == kLabelBackColor || wparam == kLabelForeColor) {
        (wparam == kLabelBackColor ? x->back_color : x->fore_color) =
            static_cast<uint32_t>(lparam);
        // The repaint makes the label ask the form for its colours again, which is how the new
        // value reaches the screen.
        InvalidateRect(x->window, nullptr, TRUE);
      } else if (wparam == kLabelWaveFile) {
        DropString(x->data->wave_file);
        x->data->wave_file = MakeString(reinterpret_cast<const char*>(lparam));
      }
      return 0;
    // For HM_PROPERTYPOPUP, 0 means no popup, and OpenPopup turns it into a null window.
    case HM_PROPERTYPOPUP:
    case HM_METHOD:
    case HM_COMMAND:
      return 0;
    default:
      return win16::CallNative16(g_button_proc, win16::Hwnd16{window}, message,
                                 wparam, lparam);
  }
}

int32_t Fixture::HostSet(HostControl c, uint16_t property, HostLParam value) {
  // Writes by the test and by the label share this path, so both are recorded, in order and before
  // they take effect. For WaveFile the recorded value is the pointer, not a copy of the text.
  writes_.push_back({c, property, value});
  if (property == kLabelWaveFile) {  // the host writes the data block
    Control* x = Find(c);
    DropString(x->data->wave_file);
    x->data->wave_file = MakeString(reinterpret_cast<const char*>(value));
    return 0;
  }
  return Send(c, HM_SETPROPERTY, property, value);
}

// The label's procedure is asked first; stored colours come back only if it passes the message on
// to DefaultProc.
int32_t Fixture::HostGet(HostControl c, uint16_t property, void* destination) {
  return Send(c, HM_GETPROPERTY, property,
              reinterpret_cast<HostLParam>(destination));
}

void Fixture::Fire(HostControl c, uint16_t event) {
  // The size of the sound captured so far lets a test tell whether an event fired before or after
  // a sound was played.
  events_.push_back({c, event, gui_test::CapturedSound().size()});
}

intptr_t Fixture::Dialog(HostInstance instance, const char* name,
                         const void* proc, intptr_t start) {
  // Counted before the dialog is run, so an attempt that fails to open still counts.
  ++dialogs_;
  return win16::DialogBox16(
      static_cast<HINSTANCE>(instance), name, win16::To16(form_),
      reinterpret_cast<win16::DlgProc16>(const_cast<void*>(proc)), start);
}

HWND Fixture::OpenPopup(HostControl c, uint16_t property) {
  const int32_t r = Send(c, HM_PROPERTYPOPUP, property, 0);
  return reinterpret_cast<HWND>(static_cast<intptr_t>(r));
}

void Fixture::RunPopup(HWND popup) {
  ShowWindow(popup, SW_SHOWNA);
  const DWORD start = GetTickCount();
  // Gives up after 20 seconds. The unsigned subtraction survives the tick counter's wrap: from
  // 0xFFFFFFF0 to 0x00000010 is 0x20, or 32 ms.
  while (GetTickCount() - start < 20000) {
    MSG m;
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      // Waits at most 10 ms, so the time limit is still checked when no messages come.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      continue;
    }
    // The popup's WM_USER is taken as the one that runs the editor. Its dispatch returns only when
    // the handler is done, so the loop stops after it, not before.
    const bool editor = m.hwnd == popup && m.message == WM_USER;
    TranslateMessage(&m);
    DispatchMessageA(&m);
    if (editor) break;
  }
  ShowWindow(popup, SW_HIDE);
}

LRESULT Fixture::FormMessage(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m >= WM_CTLCOLORMSGBOX && m <= WM_CTLCOLORSTATIC) {
    HWND child = reinterpret_cast<HWND>(lp);
    Control* x = FindWindow16(win16::Bits(win16::To16(child)));
    if (x == nullptr) return DefWindowProcA(w, m, wp, lp);
    // Of the messages in this range only WM_CTLCOLORMSGBOX counts as a paint, so colour requests
    // from the button's own drawing do not add to Paints.
    if (m == WM_CTLCOLORMSGBOX) ++paints_[child];
    HDC dc = reinterpret_cast<HDC>(wp);
    const COLORREF back = Platform(x->back_color);
    SetTextColor(dc, Platform(x->fore_color));
    SetBkColor(dc, back);
    SetBkMode(dc, OPAQUE);
    // The form owns the brush it returns, so each answer frees the previous one and the destructor
    // frees the last.
    if (brush_) DeleteObject(brush_);
    brush_ = CreateSolidBrush(back);
    return reinterpret_cast<LRESULT>(brush_);
  }
  if (m == WM_DRAWITEM) return TRUE;
  return DefWindowProcA(w, m, wp, lp);
}

LRESULT Fixture::ControlMessage(Control& c, HWND w, UINT m, WPARAM wp,
                                LPARAM lp) {
  // The lambda captures nothing, so it can serve as a plain function pointer; the control travels
  // beside it as p and supplies the handle for LABELWNDPROC.
  win16::Receiver16 r{
      [](void* p, win16::Hwnd16 h, uint16_t m16, win16::WParam16 w16,
         win16::LParam16 l16) -> win16::LResult16 {
        return LABELWNDPROC(static_cast<Control*>(p)->handle, win16::Bits(h),
                            m16, w16, l16);
      },
      &c};
  return win16::Deliver16(r, w, m, wp, lp);
}

}  // namespace label3d::fixture
