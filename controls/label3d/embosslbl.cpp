// embosslbl.cpp - the library's start, VBINITCC, the label's model and the
// state the library keeps besides its controls' data blocks: its instance
// and the PopupState.
#include "controls/label3d/embosslbl.h"

#include "controls/interface/control_library.h"
#include "controls/interface/model_image.h"
#include "controls/label3d/label_model.h"

namespace label3d {

HINSTANCE g_instance = nullptr;
PopupState g_popup{};

HINSTANCE Instance() {
  return g_instance != nullptr ? g_instance : GetModuleHandleA(nullptr);
}

LabelData& Data(HostControl control) {
  return *static_cast<LabelData*>(HostDerefControl(control));
}

COLORREF PlatformColour(uint32_t colour) {
  return ColourOf(colour, GetSysColor);
}

namespace {

// The library's data: built at the first VBINITCC, kept for the library's
// life (the host reads the records from it while controls live).
ModelImage* g_image = nullptr;
ControlModel g_model{};

bool RegisterPopupClass() {
  win16::WndClass16 wc;
  wc.style = 0;
  wc.proc = POPUPWNDPROC;
  wc.instance = Instance();
  wc.name = kPopupClass;
  if (win16::RegisterClass16(wc) != 0) return true;
  // A second start of the library in one process finds its own class.
  WNDCLASSA existing;
  return GetClassInfoA(Instance(), kPopupClass, &existing) != FALSE;
}

}  // namespace
}  // namespace label3d

extern "C" int32_t HOST_API VBINITCC(uint16_t, uint16_t runtime) {
  using namespace label3d;
  if (runtime == 0 && !RegisterPopupClass()) return 0;
  if (g_image == nullptr) {
    auto* image = new ModelImage;
    if (!BuildLabelModel(*image, LABELWNDPROC, g_model)) {
      delete image;
      return 0;
    }
    g_image = image;
  }
  return HostRegisterModel(Instance(), &g_model, g_image->data(),
                           g_image->size());
}

#ifndef CONTROL_LINKED_IN
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) label3d::g_instance = instance;
  return TRUE;
}
#endif
