// The sound call of MMSYSTEM.DLL, the multimedia library that 16-bit programs
// bind by name at run time: a Wine library of ours stored under that file name
// beside the programs (build/<flavour>/win/), where the platform's loader finds
// it.
//
// Entry number 2 is the sound call: the address of a file name (a wave file,
// or the name of a system sound) and a 16-bit flag word; true when the sound
// started. It plays through the platform's sound (winmm, the ALSA driver).
//   SND_SYNC 0       plays the file and returns when it ends
//   SND_ASYNC 1      starts it and returns at once
//   SND_NODEFAULT 2  no default sound when the file cannot be played
//   SND_LOOP 8       plays it again and again until the next sound call; it
//                    always returns at once (a repeat waited for would never
//                    end), as if SND_ASYNC were given with it
//   SND_NOSTOP 0x10  does not cut a sound that is playing (false instead)
// A null file name stops the sound that is playing. A file that cannot be
// played plays nothing but the default system sound, which the prepared
// prefix does not have; the synchronous call then returns false, an
// asynchronous one true (it hands the name over before the file is opened).
//
// Bind it as the label does:
//   HMODULE lib = LoadLibraryA(mmsystem::kFileName);
//   mmsystem::SoundCall play = lib ? mmsystem::FindSoundCall(lib) : nullptr;
#ifndef PLATFORM_MMSYSTEM_SOUND_CALL_H
#define PLATFORM_MMSYSTEM_SOUND_CALL_H

#include <windows.h>

#include <cstdint>

namespace mmsystem {

constexpr char kFileName[] = "MMSYSTEM.DLL";
constexpr WORD kSoundEntry = 2;
using SoundCall = BOOL(WINAPI*)(const char* file, std::uint16_t flags);

// Entry 2 of the bound library, null when it has none.
inline SoundCall FindSoundCall(HMODULE library) {
  FARPROC entry = GetProcAddress(library, MAKEINTRESOURCEA(kSoundEntry));
  return reinterpret_cast<SoundCall>(reinterpret_cast<void*>(entry));
}

}  // namespace mmsystem

#endif  // PLATFORM_MMSYSTEM_SOUND_CALL_H
