// status.h - the status word every internal operation of the engine returns.
//
// 0 is success; anything else is a code of the status table in engine_call.h.
// No exception crosses a module boundary: failures travel as these values.
#ifndef ENGINE_CORE_STATUS_H
#define ENGINE_CORE_STATUS_H

#include <cstdint>

#include "engine/core/engine_call.h"

namespace engine {

using Status = uint16_t;
inline constexpr Status kOk = 0;

}  // namespace engine

#endif  // ENGINE_CORE_STATUS_H
