// Stored true-colour pixels into the row layout of deep pictures (blue,
// green, red, resio/picture_rows.h), for the readers whose stored rows are
// not in it already. Each conversion has a plain form and, on x86-64, forms
// that use the vector instructions of the processor it runs on; the fastest
// one the processor has is chosen once, at the first use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Converts `width` stored pixels at `stored` into 3 * width bytes at `row`,
// writing nothing past them.
using TrueColourRowConversion = void (*)(std::uint8_t* row, const std::uint8_t* stored, std::size_t width);

struct TrueColourRowConverters {
  const char* name;  // the instruction set the forms use ("plain", "ssse3", ...)
  // Pixels of 4 bytes, blue, green, red and one more that is dropped.
  TrueColourRowConversion dropFourthByte;
  // Pixels of 16 bits, little-endian: blue in bits 0-4, green in 5-9, red
  // in 10-14 (bit 15 is dropped); each channel's value unscaled (0-31).
  TrueColourRowConversion fiveBitChannels;
};

// Every set of forms this processor can run: the plain one first, the one
// in use last. The tests run each against the plain one.
std::vector<TrueColourRowConverters> RunnableTrueColourRowConverters();

// The set in use.
const TrueColourRowConverters& ChosenTrueColourRowConverters();
