// Hold-and-modify rows of an ILBM picture turned into RGB bit planes: the
// file's planes of a row give each pixel's value, the values walk the row's
// colour along it, and the colours' channels go into planes of depth - 2
// bits each. The ILBM reader does this for every row while the BODY is
// decoded; the forms of the whole step are listed in resio/reader_kernels.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "resio/picture_record.h"

// What the values of a hold-and-modify picture of `depth` planes do to the
// colour of the pixel before them (a colour holds red in bits 0-7, green in
// 8-15, blue in 16-23, each of depth - 2 bits): the channels each keeps and
// the bits it sets. A value below 1 << (depth - 2) sets all three channels
// (a palette entry), the others one channel to their data bits.
struct HamSteps {
  int depth = 0;            // 3 to 8
  std::uint32_t start = 0;  // the colour before each row: palette entry 0
  std::array<std::uint32_t, 256> keep{};
  std::array<std::uint32_t, 256> set{};
};

// The colour walk of `rows` rows of `width` values each (row r at values +
// r * width) into their colours (row r at colours + r * width), value by
// value.
void WalkHam(const HamSteps& steps, const std::uint8_t* values, int width, int rows, std::uint32_t* colours);

// Room for the forms that go through values and colours: two rows of each.
struct HamScratch {
  std::vector<std::uint8_t> values;
  std::vector<std::uint32_t> colours;
};

// One or two picture rows (`rows`) of `width` pixels: fileRows[r] the
// steps.depth plane rows of row r as the file holds them, channelRows[r]
// the 3 x (depth - 2) plane rows it goes into (red's, green's, blue's, each
// least significant plane first). Each plane row gets (width + 7) / 8
// bytes, the bits past the width clear; nothing past them is written, and
// nothing past (width + 7) / 8 bytes of a file row is read.
using HamRowsConversion = void (*)(const HamSteps& steps, const std::uint8_t* const (*fileRows)[8], int rows, int width,
                                   std::uint8_t* const (*channelRows)[kPlaneSlots], HamScratch& scratch);

// The forms: the values by PlanesToIndexRow, their walk by WalkHam and
// the colours into planes by ColoursToPlanes (plain) or ColoursToPlanesSse2
// (resio/picture_rows.h); and all three at once, 32 pixels a step (AVX2).
void HamRowsPlain(const HamSteps& steps, const std::uint8_t* const (*fileRows)[8], int rows, int width,
                  std::uint8_t* const (*channelRows)[kPlaneSlots], HamScratch& scratch);
void HamRowsSse2(const HamSteps& steps, const std::uint8_t* const (*fileRows)[8], int rows, int width,
                 std::uint8_t* const (*channelRows)[kPlaneSlots], HamScratch& scratch);
void HamRowsAvx2(const HamSteps& steps, const std::uint8_t* const (*fileRows)[8], int rows, int width,
                 std::uint8_t* const (*channelRows)[kPlaneSlots], HamScratch& scratch);
