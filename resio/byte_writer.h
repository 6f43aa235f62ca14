// Field stores into a buffer already known to hold them, the writing side of
// resio/byte_reader.h's loads: every little-endian field a writer lays out
// (container and chunk headers, BMP and FLI headers, delta records) is
// stored through these, with the byte order visible where it is written.
#pragma once

#include <cstdint>

inline void StoreU16LE(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}
inline void StoreU32LE(std::uint8_t* p, std::uint32_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
  p[2] = static_cast<std::uint8_t>(value >> 16);
  p[3] = static_cast<std::uint8_t>(value >> 24);
}
