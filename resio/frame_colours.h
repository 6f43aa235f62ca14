// Frame rows of 24 bits as the colours a true-colour display shows: the
// player's conversion of each frame into the window's picture. A plain form
// and, on x86-64, a vector form; resio/reader_kernels.h lists them with the
// readers' kernels and says which one runs.
#pragma once

#include <cstddef>
#include <cstdint>

// Blue, green, red bytes of `width` pixels into as many opaque colours
// (0xFFRRGGBB); nothing past the pixels is read or written.
void BgrToOpaqueColoursPlain(std::uint32_t* out, const std::uint8_t* bgr, std::size_t width);
void BgrToOpaqueColoursSsse3(std::uint32_t* out, const std::uint8_t* bgr, std::size_t width);
