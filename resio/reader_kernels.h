// The readers' inner loops that come in vector forms, listed in one place.
// Every kernel has a plain form, the loop a reader checks by eye, and forms
// for the instruction sets of x86-64 processors where bench/picture_load_bench
// measures them faster. A level of the list names for every kernel the form
// it runs at that level: the fastest measured among those whose instructions
// the level has, the plain one where no vector form gains.
//
// VORK_SIMD=plain|sse2|ssse3|avx2, read once at the first use, sets the
// highest level used (any other value: plain); unset or empty, the highest
// level the processor runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "resio/png_unfilter.h"

struct FieldConversion;
struct HamScratch;
struct HamSteps;
struct PcxRunInput;
struct PictureRecord;

enum class VectorLevel { kPlain, kSse2, kSsse3, kAvx2 };

// Fills `length` bytes of `out` from the PCX run-length data of `input`
// (resio/pcx_decode.h). Gives false when the data ends before.
using PcxRunDecode = bool (*)(PcxRunInput& input, std::uint8_t* out, std::size_t length);
// Spreads `bytes` bytes of 2-bit pixels (the leftmost pixel in the top two
// bits) into 4 x `bytes` bytes, one pixel value each.
using TwoBitSpread = void (*)(std::uint8_t* out, const std::uint8_t* packed, std::size_t bytes);
// Decodes 8-bit BMP run-length data into the picture's `pixels`
// (resio/bmp_reader.h).
using BmpRle8Decode = void (*)(const std::uint8_t* packed, std::size_t packedSize, PictureRecord& picture);
// Converts `width` stored true-colour pixels into 3 * width bytes of blue,
// green, red at `row`, writing nothing past them (resio/true_colour_rows.h).
using TrueColourRowConversion = void (*)(std::uint8_t* row, const std::uint8_t* stored, std::size_t width);
// The same for stored pixels whose channels lie in bit fields.
using FieldRowConversion = void (*)(std::uint8_t* row, const std::uint8_t* stored, std::size_t width,
                                    const FieldConversion& fields);

struct ReaderKernels {
  VectorLevel level;
  const char* name;  // "plain", "sse2", "ssse3", "avx2"
  PcxRunDecode decodePcxRuns;
  TwoBitSpread spreadTwoBits;  // PCX pictures of 2 bits
  BmpRle8Decode decodeBmpRle8;
  // Pixels of 4 bytes, blue, green, red and one more that is dropped (BMP
  // and Targa pictures of 32 bits).
  TrueColourRowConversion dropFourthByte;
  // Pixels of 16 bits in bit fields of any masks (BMP pictures of 16 bits,
  // 5-5-5 or bit fields; Targa pictures of 15 and 16 bits).
  FieldRowConversion sixteenBitFields;
  // Pixels of 3 bytes, red, green, blue (PNG pictures of 8-bit RGB).
  TrueColourRowConversion swapRedAndBlue;
  // PNG rows' filters undone (resio/png_unfilter.h).
  PngUnfilters pngUnfilters;
  // The player's showing of 24-bit frames: blue, green, red into opaque
  // colours (resio/frame_colours.h).
  void (*bgrToOpaqueColours)(std::uint32_t* out, const std::uint8_t* bgr, std::size_t width);
  // Colours into each channel's bit planes (resio/picture_rows.h), for HAM
  // pictures turned into RGB planes.
  void (*coloursToPlanes)(const std::uint32_t* colours, int width, std::uint8_t* const* planeRows, int count);
  // Each channel's bit planes into blue, green, red bytes (resio/picture_rows.h),
  // for the rows of such pictures.
  void (*planesToBgr)(std::uint8_t* row, const std::uint8_t* const* red, const std::uint8_t* const* green,
                      const std::uint8_t* const* blue, int count, int width);
  // Hold-and-modify rows into RGB planes (resio/ham_rows.h; 32 is the
  // picture record's count of plane slots).
  void (*hamRows)(const HamSteps& steps, const std::uint8_t* const (*fileRows)[8], int rows, int width,
                  std::uint8_t* const (*channelRows)[32], HamScratch& scratch);
};

// Every level this processor runs, whatever VORK_SIMD says: the plain one
// first. The tests hold each level's forms to the plain ones.
const std::vector<ReaderKernels>& RunnableReaderKernels();

// The level in use: the highest one the processor runs at or below the one
// VORK_SIMD names.
const ReaderKernels& ReaderKernelsInUse();

// The level a VORK_SIMD value names: null or empty gives `unset`, a name
// outside the list plain.
VectorLevel VectorLevelNamed(const char* value, VectorLevel unset);
