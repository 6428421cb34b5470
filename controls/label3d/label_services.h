// label_services.h - what the label's press asks of the platform besides
// its drawing: the platform's version and the multimedia library's sound
// call, as one record. The library uses the platform's own; tests that link
// the label's code replace it, to show what a real machine seldom does (an
// older platform, no multimedia library, a library without the sound
// entry).
#ifndef CONTROLS_LABEL3D_LABEL_SERVICES_H
#define CONTROLS_LABEL3D_LABEL_SERVICES_H

#include <cstdint>

namespace label3d {

struct LabelServices {
  uint32_t (*version)();      // the platform's version, in the 16-bit form
  const char* sound_library;  // the library bound by name for each sound
  uint16_t sound_entry;       // the entry number of its sound call
};

// The platform's: its version, "MMSYSTEM.DLL" and entry 2.
LabelServices PlatformServices();
// The services in use (the platform's until replaced).
void SetServices(const LabelServices& services);

}  // namespace label3d

#endif  // CONTROLS_LABEL3D_LABEL_SERVICES_H
