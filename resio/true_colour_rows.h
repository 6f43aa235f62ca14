// Stored true-colour pixels into the row layout of deep pictures (blue,
// green, red, resio/picture_rows.h), for the readers whose stored rows are
// not in it already. Each conversion has a plain form and, on x86-64, forms
// that use the vector instructions of the processor it runs on;
// resio/reader_kernels.h lists them and says which one the readers run.
// Each converts `width` stored pixels at `stored` into 3 * width bytes at
// `row`, writing nothing past them.
#pragma once

#include <cstddef>
#include <cstdint>

// Pixels of 4 bytes, blue, green, red and one more that is dropped.
void DropFourthBytePlain(std::uint8_t* row, const std::uint8_t* stored, std::size_t width);
void DropFourthByteSsse3(std::uint8_t* row, const std::uint8_t* stored, std::size_t width);

// Pixels of 16 bits, little-endian: blue in bits 0-4, green in 5-9, red in
// 10-14 (bit 15 is dropped); each channel's value unscaled (0-31).
void FiveBitChannelsPlain(std::uint8_t* row, const std::uint8_t* stored, std::size_t width);
void FiveBitChannelsSsse3(std::uint8_t* row, const std::uint8_t* stored, std::size_t width);
void FiveBitChannelsAvx2(std::uint8_t* row, const std::uint8_t* stored, std::size_t width);

// Pixels of 3 bytes, red, green, blue (PNG pictures' rows).
void SwapRedAndBluePlain(std::uint8_t* row, const std::uint8_t* stored, std::size_t width);
void SwapRedAndBlueSsse3(std::uint8_t* row, const std::uint8_t* stored, std::size_t width);
