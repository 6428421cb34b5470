// picklist.cpp - the picklist library's entries: its start, WEP and
// VBINITCC, and the services it hands the members (picklist_members.h).
//
// The library keeps its instance handle and its data (the model image) for
// its whole life.
#include "controls/picklist/picklist.h"

#include <windows.h>

#include "controls/interface/control_library.h"
#include "controls/interface/model_image.h"
#include "controls/picklist/picklist_members.h"
#include "controls/picklist/picklist_model.h"

namespace picklist {
namespace {

HINSTANCE g_instance = nullptr;
ModelImage* g_image = nullptr;
ControlModel g_model{};

void* Allocate(uint32_t bytes) {
  return HeapAlloc(GetProcessHeap(), 0, bytes == 0 ? 1 : bytes);
}
void Release(void* block) { HeapFree(GetProcessHeap(), 0, block); }

}  // namespace
}  // namespace picklist

extern "C" {

// The library's start: keeps the instance handle.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) picklist::g_instance = instance;
  return TRUE;
}

// The library's exit routine.
int32_t HOST_API WEP(int16_t) { return 1; }

int32_t HOST_API VBINITCC(uint16_t, uint16_t) {
  using namespace picklist;
  if (g_image == nullptr) {
    auto* image = new ModelImage;
    if (!BuildModel(*image, g_model, PICKLISTPROC)) {
      delete image;
      return 0;
    }
    g_image = image;
    SetServices({InvalidateWhole, Allocate, Release});
  }
  return HostRegisterModel(g_instance, &g_model, g_image->data(),
                           g_image->size());
}

}  // extern "C"
