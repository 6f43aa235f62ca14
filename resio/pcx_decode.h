// The inner loops of the PCX reader: the run-length decoding of the image
// data and the spreading of 2-bit pixels to a byte each. Each comes in a
// plain form, always built, and on x86-64 in vector forms; the reader takes
// the one the machine runs best, and the tests run every form the machine
// runs against the plain one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes whole codes of run-length data from `next` (up to `end`) into
// `out` while there is room for them: it stops before the first code that
// would end within kPcxBulkSlack bytes of `room`, or when fewer than
// kPcxBulkInput bytes of data are left. Its stores may pass what it
// produces by less than kPcxBulkSlack bytes, never `room`. Gives the bytes
// produced and moves `next` past the codes decoded.
using PcxBulkDecode = std::size_t (*)(const std::uint8_t*& next, const std::uint8_t* end, std::uint8_t* out,
                                      std::size_t room);
inline constexpr std::size_t kPcxBulkSlack = 16;
inline constexpr std::size_t kPcxBulkInput = 80;

// Spreads `bytes` bytes of 2-bit pixels (the leftmost pixel in the top two
// bits) into 4 x `bytes` bytes, one pixel value each.
using PcxSpreadTwoBits = void (*)(std::uint8_t* out, const std::uint8_t* packed, std::size_t bytes);

struct PcxKernels {
  const char* name;
  PcxBulkDecode decode;
  PcxSpreadTwoBits spread;
};

// Every form this machine runs, the plain one first and the one the reader
// uses last.
const std::vector<PcxKernels>& RunnablePcxKernels();
const PcxKernels& ChosenPcxKernels();

// Where the run-length data stands between two calls of DecodePcxRuns: the
// next byte to read, the end of the data, and the rest of a run that the
// last call cut at the end of its output (a run an encoder let pass the end
// of a scan line goes on into the next one).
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
bool DecodePcxRuns(PcxRunInput& input, std::uint8_t* out, std::size_t length, PcxBulkDecode bulk);
