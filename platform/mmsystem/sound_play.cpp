// Entry 2 of MMSYSTEM.DLL: the 16-bit sound call over the platform's
// (winmm's) sound call, whose flag bits have the same meaning. The flag word
// is kept to the bits the 16-bit call knows; a repeat is made asynchronous.
#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

extern "C" BOOL WINAPI SoundPlay16(const char* file, std::uint16_t flags) {
  constexpr UINT kKnown =
      SND_ASYNC | SND_NODEFAULT | SND_MEMORY | SND_LOOP | SND_NOSTOP;
  UINT native = flags & kKnown;
  if (native & SND_LOOP) native |= SND_ASYNC;
  return sndPlaySoundA(file, native);
}
