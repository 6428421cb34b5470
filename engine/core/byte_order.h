// byte_order.h - little-endian numbers in files and images, read and written
// byte by byte so that neither alignment nor the machine's order matters.
//
// The file layouts (dbf_format.h, index_format.h) read and write their
// fields through these alone.
#ifndef ENGINE_CORE_BYTE_ORDER_H
#define ENGINE_CORE_BYTE_ORDER_H

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace engine::le {

// On a little-endian machine a 16-bit number is one load (compilers do not
// always merge the two byte loads); the value is the same.
inline constexpr uint16_t Get16(const uint8_t* p) {
  if (!std::is_constant_evaluated() &&
      std::endian::native == std::endian::little) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline constexpr uint32_t Get24(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16);
}
inline constexpr uint32_t Get32(const uint8_t* p) {
  return Get24(p) | (static_cast<uint32_t>(p[3]) << 24);
}
inline constexpr void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline constexpr void Put24(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
}
inline constexpr void Put32(uint8_t* p, uint32_t v) {
  Put24(p, v);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace engine::le

#endif  // ENGINE_CORE_BYTE_ORDER_H
