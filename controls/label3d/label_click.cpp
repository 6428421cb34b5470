// label_click.cpp - the left-button press: the wave sound when every
// condition holds, then the Clicked event; the services it asks
// (label_services.h).
//
// The multimedia library is bound by name anew for each sound. The binding
// is kept until the next sound has been started (or found unplayable), so
// that a sound still playing, started asynchronously or repeating, never
// outlives the library that plays it; at most one binding is held.
//
// A repeating sound (WaveStyle 2) plays until the next sound call. The
// label that started it stops it when its window goes, so that a label
// unloaded with its form leaves no sound playing behind it.
#include "controls/interface/host_operations.h"
#include "controls/label3d/embosslbl.h"
#include "controls/label3d/label_services.h"
#include "controls/label3d/sound_rules.h"
#include "platform/mmsystem/sound_call.h"

namespace label3d {
namespace {

LabelServices g_services = PlatformServices();

HMODULE g_bound = nullptr;  // the binding of the last sound played
mmsystem::SoundCall g_bound_play = nullptr;
HostControl g_repeating = 0;  // the label whose repeating sound plays

void PlaySoundOf(HostControl control, const char* path, int16_t wave_style) {
  HMODULE lib = LoadLibraryA(g_services.sound_library);
  if (lib == nullptr) return;
  FARPROC entry = GetProcAddress(lib, MAKEINTRESOURCEA(g_services.sound_entry));
  auto play =
      reinterpret_cast<mmsystem::SoundCall>(reinterpret_cast<void*>(entry));
  if (play == nullptr) {
    FreeLibrary(lib);
    return;
  }
  play(path, SoundFlags(wave_style));
  if (g_bound != nullptr) FreeLibrary(g_bound);
  g_bound = lib;
  g_bound_play = play;
  g_repeating = wave_style == 2 ? control : 0;
}

}  // namespace

LabelServices PlatformServices() {
  return {win16::GetVersion16, mmsystem::kFileName, mmsystem::kSoundEntry};
}

void SetServices(const LabelServices& services) { g_services = services; }

void LabelPress(HostControl control) {
  const LabelData& d = Data(control);
  const char* path = d.wave_file != 0 ? HostDerefString(d.wave_file) : nullptr;
  if (ClickPlaysSound(d.wave_enabled, g_services.version(), path)) {
    PlaySoundOf(control, path, d.wave_style);
  }
  HostFireEvent(control, kLabelClickedEvent, nullptr);
}

void LabelWindowGone(HostControl control) {
  if (g_repeating != control || g_bound_play == nullptr) return;
  g_bound_play(nullptr, 0);  // a null file name stops the sound playing
  g_repeating = 0;
}

}  // namespace label3d
