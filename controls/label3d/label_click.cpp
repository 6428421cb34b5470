// label_click.cpp - the left-button press: the wave sound when every
// condition holds, then the Clicked event. The test seams of
// label_seams.h live here too.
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
#include "controls/label3d/label_seams.h"
#include "controls/label3d/sound_rules.h"
#include "platform/mmsystem/sound_call.h"

namespace label3d {
namespace {

constexpr const char* kSoundLibrary = mmsystem::kFileName;
constexpr uint16_t kSoundEntry = mmsystem::kSoundEntry;

uint32_t g_version = 0;
const char* g_library = nullptr;
uint16_t g_entry = kSoundEntry;

HMODULE g_bound = nullptr;  // the binding of the last sound played
mmsystem::SoundCall g_bound_play = nullptr;
HostControl g_repeating = 0;  // the label whose repeating sound plays

void PlaySoundOf(HostControl control, const char* path, int16_t wave_style) {
  HMODULE lib = LoadLibraryA(seams::SoundLibrary());
  if (lib == nullptr) return;
  FARPROC entry = GetProcAddress(lib, MAKEINTRESOURCEA(seams::SoundEntry()));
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

namespace seams {
void SetVersion(uint32_t version) { g_version = version; }
void SetSoundLibrary(const char* file_name, uint16_t entry) {
  g_library = file_name;
  g_entry = file_name != nullptr ? entry : kSoundEntry;
}
uint32_t Version() {
  return g_version != 0 ? g_version : win16::GetVersion16();
}
const char* SoundLibrary() {
  return g_library != nullptr ? g_library : kSoundLibrary;
}
uint16_t SoundEntry() { return g_entry; }
}  // namespace seams

void LabelPress(HostControl control) {
  const LabelData& d = Data(control);
  const char* path = d.wave_file != 0 ? HostDerefString(d.wave_file) : nullptr;
  if (ClickPlaysSound(d.wave_enabled, seams::Version(), path)) {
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
