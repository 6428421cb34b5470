// sound_rules.h - when a click on a label plays its wave file, and with
// which flag word. Plain, no platform; label_click.cpp binds the
// multimedia library and calls it as these say.
#ifndef CONTROLS_LABEL3D_SOUND_RULES_H
#define CONTROLS_LABEL3D_SOUND_RULES_H

#include <cstdint>

// The platform's version in its 16-bit form: major in the low byte, minor
// in the high byte of the low word. Sound needs 3.10 or later: (major,
// minor) compared in that order, so 4.0 qualifies as 3.10 does.
bool VersionPlaysSound(uint32_t version);

// Every condition of a click's sound: sound enabled, the version, a
// non-empty path (null counts as empty).
bool ClickPlaysSound(int16_t wave_enabled, uint32_t version, const char* path);

// The flag word handed to the sound call for a WaveStyle: 0 plays and
// returns when the sound ends, 1 returns at once, 2 the repeat flag (8)
// alone. Other values are passed as they are.
uint16_t SoundFlags(int16_t wave_style);

#endif  // CONTROLS_LABEL3D_SOUND_RULES_H
