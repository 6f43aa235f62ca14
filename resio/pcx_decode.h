// The inner loops of the PCX reader: the run-length decoding of the image
// data and the spreading of 2-bit pixels to a byte each. Each comes in a
// plain form and, on x86-64, an SSE2 form; resio/reader_kernels.h lists
// them and says which one the reader runs.
#pragma once

#include <cstddef>
#include <cstdint>

// Where the run-length data stands between two calls of a run decoding:
// the next byte to read, the end of the data, and the rest of a run that
// the last call cut at the end of its output (a run an encoder let pass the
// end of a scan line goes on into the next one).
struct PcxRunInput {
  const std::uint8_t* next = nullptr;
  const std::uint8_t* end = nullptr;
  std::uint8_t runValue = 0;
  std::size_t runLeft = 0;
};

// Fills `length` bytes of `out` from the run-length data: a byte below 0xC0
// is one data byte, any other gives a count (its low six bits) of copies of
// the byte after it. A run longer than what is left of `length` is cut and
// kept in `input` for the next call. Gives false when the data ends before
// `length` bytes are filled.
bool DecodePcxRunsPlain(PcxRunInput& input, std::uint8_t* out, std::size_t length);
bool DecodePcxRunsSse2(PcxRunInput& input, std::uint8_t* out, std::size_t length);

// Spreads `bytes` bytes of 2-bit pixels (the leftmost pixel in the top two
// bits) into 4 x `bytes` bytes, one pixel value each.
void SpreadTwoBitsPlain(std::uint8_t* out, const std::uint8_t* packed, std::size_t bytes);
void SpreadTwoBitsSse2(std::uint8_t* out, const std::uint8_t* packed, std::size_t bytes);
