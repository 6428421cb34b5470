// head_check.h - the check that tells a journal's head written whole from
// one a killed program left cut short.
//
// A word-wise FNV-1a: cheap enough for a head written at every request, and
// any torn write of the head (the words before the check written, the check
// not, or the other way round) fails it but by chance.
#ifndef ENGINE_CORE_HEAD_CHECK_H
#define ENGINE_CORE_HEAD_CHECK_H

#include <cstdint>

#include "engine/core/byte_order.h"

namespace engine {

// The check of the first words 32-bit words at bytes.
inline uint32_t HeadCheck(const uint8_t* bytes, uint32_t words) {
  uint32_t h = 2166136261u;
  for (uint32_t i = 0; i < words; ++i)
    h = (h ^ le::Get32(bytes + 4 * i)) * 16777619u;
  return h;
}

}  // namespace engine

#endif  // ENGINE_CORE_HEAD_CHECK_H
