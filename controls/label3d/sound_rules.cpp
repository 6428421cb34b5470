// sound_rules.cpp - the conditions and flags of a click's sound.
#include "controls/label3d/sound_rules.h"

// Judges whether a click sounds, with ClickPlaysSound relying on VersionPlaysSound, and maps a
// WaveStyle to its flag word.
bool VersionPlaysSound(uint32_t version) {
  const unsigned major = version & 0xFF;
  const unsigned minor = (version >> 8) & 0xFF;
  // 3.10 arrives as 0x0A03, so its minor compares as the number 10, above 9.
  return major > 3 || (major == 3 && minor >= 10);
}

bool ClickPlaysSound(int16_t wave_enabled, uint32_t version, const char* path) {
  return wave_enabled != 0 && VersionPlaysSound(version) && path != nullptr &&
         path[0] != '\0';
}

uint16_t SoundFlags(int16_t wave_style) {
  constexpr uint16_t kRepeat = 8;
  return wave_style == 2 ? kRepeat : static_cast<uint16_t>(wave_style);
}
