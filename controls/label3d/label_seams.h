// label_seams.h - test controls of the label's sound, for tests that link
// the label's code into their own program: what a real machine seldom
// shows (an older platform, no multimedia library, a library without the
// sound entry). Never reached by the host.
#ifndef CONTROLS_LABEL3D_LABEL_SEAMS_H
#define CONTROLS_LABEL3D_LABEL_SEAMS_H

#include <cstdint>

namespace label3d::seams {

// The platform version the press asks for (16-bit form); 0 restores the
// platform's own answer.
void SetVersion(uint32_t version);
// The library bound by name and its entry number; null restores
// "MMSYSTEM.DLL" and entry 2.
void SetSoundLibrary(const char* file_name, uint16_t entry);

uint32_t Version();
const char* SoundLibrary();
uint16_t SoundEntry();

}  // namespace label3d::seams

#endif  // CONTROLS_LABEL3D_LABEL_SEAMS_H
