// label_fixture.h - a form with Label3D controls for the label's tests on
// the real platform, with the label's code linked into the test program:
// the host's table of operations filled by the fixture, so that a test
// sees every call the label makes (events, property writes, dialogs) and
// chooses what the host answers (mode, the form's colours).
//
// What the fixture does as a host does: control windows built on the
// platform's "button" class with the model's window style, every message
// delivered to LABELWNDPROC in the 16-bit form, default processing by the
// button class, the form answering the control-colour message with its
// colours, HostStrings, the data-block property WaveFile, the standard
// colours (2, 3), design-time popups run by showing them. Nothing else.
//
// One Fixture at a time, on the test's thread.
#ifndef CONTROLS_LABEL3D_GUI_LABEL_FIXTURE_H
#define CONTROLS_LABEL3D_GUI_LABEL_FIXTURE_H

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/interface/control_library.h"
#include "controls/label3d/label_data.h"

namespace label3d::fixture {

struct Event {
  HostControl control;
  uint16_t index;
  std::size_t sound_bytes;  // what the sound device had played by then
};

struct PropertyWrite {
  HostControl control;
  uint16_t property;
  intptr_t value;
};

class Fixture {
 public:
  // mode: kModeDesign or kModeRun, as HostGetMode answers. The form is a
  // visible top-level window at (left, top) of the given client size.
  explicit Fixture(int16_t mode, int width = 240, int height = 120);
  ~Fixture();
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  bool registered() const { return registered_; }
  HWND form() const { return form_; }

  // A label at (x, y) of the given size (the window's), made the way the
  // host makes controls; its handle, 0 on failure.
  HostControl AddLabel(int x, int y, int width, int height);
  HWND Window(HostControl c) const;
  LabelData& Data(HostControl c);

  // Messages to the label's procedure as the host sends them.
  int32_t Send(HostControl c, uint16_t message, HostWParam wparam,
               HostLParam lparam);
  int32_t SetProperty(HostControl c, uint16_t property, intptr_t value);
  int32_t GetProperty(HostControl c, uint16_t property, int32_t* value);
  void SetCaption(HostControl c, const char* text);
  // WaveFile as the host keeps it (a new HostString in the data block).
  void SetWaveFile(HostControl c, const char* path);
  std::string WaveFile(HostControl c);

  // The colours of labels made from now on and of those made so far (the
  // form answers the control-colour message with a label's own colours;
  // a new fixture gives the window background and text system colours).
  void SetColours(COLORREF back, COLORREF fore);

  // LabelPaint runs counted: control-colour messages of the label's kind
  // (0) that reached the form for that label.
  int Paints(HostControl c) const;

  const std::vector<Event>& events() const { return events_; }
  const std::vector<PropertyWrite>& writes() const { return writes_; }
  int dialogs() const { return dialogs_; }
  std::size_t live_strings() const { return strings_.size(); }

  // The host side of a design-time editor: HM_PROPERTYPOPUP, then the popup
  // shown; the editor runs in this thread while the popup is shown, so a
  // test drives it from another thread. The popup's handle (0 for none).
  HWND OpenPopup(HostControl c, uint16_t property);
  // Shows a popup and takes messages until its editor has run; then hides
  // it.
  void RunPopup(HWND popup);

  // The host's table entries (public for the table's plain functions).
  struct Control {
    HostControl handle = 0;
    HWND window = nullptr;
    std::unique_ptr<LabelData> data;
    std::uint32_t back_color = 0x80000004u;
    std::uint32_t fore_color = 0x80000007u;
  };
  Control* Find(HostControl c);
  Control* FindWindow16(uint16_t window);
  HostString MakeString(const char* text);
  const char* StringText(HostString s);
  void DropString(HostString s);
  int32_t DefaultProc(HostControl c, uint16_t window, uint16_t message,
                      HostWParam wparam, HostLParam lparam);
  int32_t HostSet(HostControl c, uint16_t property, HostLParam value);
  int32_t HostGet(HostControl c, uint16_t property, void* destination);
  void Fire(HostControl c, uint16_t event);
  intptr_t Dialog(HostInstance instance, const char* name, const void* proc,
                  intptr_t start);
  int16_t mode() const { return mode_; }
  LRESULT FormMessage(HWND w, UINT m, WPARAM wp, LPARAM lp);
  LRESULT ControlMessage(Control& c, HWND w, UINT m, WPARAM wp, LPARAM lp);
  static Fixture* current;
  Control* creating = nullptr;

 private:
  int16_t mode_;
  bool registered_ = false;
  HWND form_ = nullptr;
  uint32_t back_ = 0x80000004u;
  uint32_t fore_ = 0x80000007u;
  HBRUSH brush_ = nullptr;
  std::vector<std::unique_ptr<Control>> controls_;
  std::map<HostString, std::string> strings_;
  HostString next_string_ = 1;
  std::map<HWND, int> paints_;
  std::vector<Event> events_;
  std::vector<PropertyWrite> writes_;
  int dialogs_ = 0;
};

}  // namespace label3d::fixture

#endif  // CONTROLS_LABEL3D_GUI_LABEL_FIXTURE_H
