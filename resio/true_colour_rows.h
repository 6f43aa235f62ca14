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

#include "resio/picture_record.h"

// Pixels of 4 bytes, blue, green, red and one more that is dropped.
void DropFourthBytePlain(std::uint8_t* row, const std::uint8_t* stored, std::size_t width);
void DropFourthByteSsse3(std::uint8_t* row, const std::uint8_t* stored, std::size_t width);

// Pixels of 16 bits, little-endian, whose channels lie in the bit fields of
// `fields` (5-5-5, 5-6-5 or any other masks), each channel as 8 bits.
void SixteenBitFieldsPlain(std::uint8_t* row, const std::uint8_t* stored, std::size_t width,
                           const FieldConversion& fields);
void SixteenBitFieldsSsse3(std::uint8_t* row, const std::uint8_t* stored, std::size_t width,
                           const FieldConversion& fields);
void SixteenBitFieldsAvx2(std::uint8_t* row, const std::uint8_t* stored, std::size_t width,
                          const FieldConversion& fields);

// Pixels of 32 bits, little-endian, in the bit fields of `fields`.
void ThirtyTwoBitFields(std::uint8_t* row, const std::uint8_t* stored, std::size_t width,
                        const FieldConversion& fields);

// A channel's field from its mask. False when the mask's bits are not one
// run of bits, which no channel value can be read from. A field of 5 or 6
// bits repeats its top bits below them (abcde gives abcdeabc), so that its
// largest value gives 255; a field of other widths below 8 fills its low
// bits with zeros; a wider one keeps its top 8 bits.
bool SetChannelField(std::uint32_t mask, ChannelField& field);

// The row conversions' form of three fields set by SetChannelField.
void SetFieldConversion(FieldConversion& conversion, const ChannelField& blue, const ChannelField& green,
                        const ChannelField& red);

// A channel of a stored pixel by its field, as 8 bits: the pixel fetch's
// reading, which the row conversions give too.
inline std::uint8_t FieldValue(const ChannelField& field, std::uint32_t pixel) {
  return field.scale[((pixel & field.mask) >> field.shift) >> field.drop];
}

// Pixels of 3 bytes, red, green, blue (PNG pictures' rows).
void SwapRedAndBluePlain(std::uint8_t* row, const std::uint8_t* stored, std::size_t width);
void SwapRedAndBlueSsse3(std::uint8_t* row, const std::uint8_t* stored, std::size_t width);
