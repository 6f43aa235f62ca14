// Whole rows of a picture, fetched in the layout a frame buffer of the
// picture's depth stores them, so that a consumer copies a picture row by
// row instead of pixel by pixel. A row fetch gives exactly the pixels the
// pixel fetch gives. Readers set their own row fetch where their storage
// allows a fast one; every other picture is fetched pixel by pixel here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resio/picture_record.h"

// Bits a pixel of the row layout for a picture of `depth` bits:
//   1 and 4: packed, the leftmost pixel in the most significant bits, the
//            bits past the last pixel zero (1 bit: 1 when the fetch's
//            return value is not 0; 4 bits: its low four bits);
//   the other depths up to 8: one byte a pixel, the low byte of the
//            fetch's return value;
//   deeper pictures: 24, blue, green, red of the fetched colour.
int RowLayoutBits(int depth);

// The bytes of one fetched row: width x RowLayoutBits(depth) bits, rounded
// up to whole bytes.
std::size_t RowLayoutBytes(const PictureRecord& picture);

// Writes row y (0 = top) of the picture into `row`, RowLayoutBytes bytes,
// through the picture's row fetch, or pixel by pixel when it has none. A row
// outside the picture, or a record without a fetch, gives zero bytes and
// returns 0; else 1.
int FetchRow(std::uint8_t* row, const PictureRecord& picture, int y);

// The row fetch by single pixels, for pictures whose reader has no row fetch.
void FetchRowByPixels(std::uint8_t* row, const PictureRecord& picture, int y);

// ---- Pieces the readers' row fetches are built of ----

// Copies a stored row that is already in a packed layout of `bits` (1, 4, 8
// or 24) and clears the bits past the last pixel.
void CopyPackedRow(std::uint8_t* row, const std::uint8_t* stored, int width, int bits);

// The values of `count` (at most 8) bit-plane rows, leftmost pixel in the
// most significant bit, into the layout of `bits` (1, 4 or 8) a pixel.
void PlanesToIndexRow(std::uint8_t* row, const std::uint8_t* const* planeRows, int count, int width, int bits);

// Red, green and blue of `count` (1 to 8) planes a channel, least
// significant plane first, each value shifted left by 8 - count, into blue,
// green, red bytes a pixel.
void PlanesToBgrRow(std::uint8_t* row, const std::uint8_t* const* red, const std::uint8_t* const* green,
                    const std::uint8_t* const* blue, int count, int width);
// Its vector forms (resio/reader_kernels.h lists them).
void PlanesToBgrRowSsse3(std::uint8_t* row, const std::uint8_t* const* red, const std::uint8_t* const* green,
                         const std::uint8_t* const* blue, int count, int width);
void PlanesToBgrRowAvx2(std::uint8_t* row, const std::uint8_t* const* red, const std::uint8_t* const* green,
                        const std::uint8_t* const* blue, int count, int width);

// Nearly the reverse of PlanesToBgrRow: the red, green and blue bytes (bits
// 0-7, 8-15 and 16-23) of `width` colours, bit i of each channel's byte into
// plane row i of that channel (i below `count`, 1 to 8), the 3 x count rows
// red's first, then green's, then blue's, the leftmost pixel in the most
// significant bit. The bits of each row's last byte past the width are
// cleared.
void ColoursToPlanes(const std::uint32_t* colours, int width, std::uint8_t* const* planeRows, int count);
// Its vector form (resio/reader_kernels.h lists it).
void ColoursToPlanesSse2(const std::uint32_t* colours, int width, std::uint8_t* const* planeRows, int count);
