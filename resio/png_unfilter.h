// Undoing the row filters of PNG image data: each stored row starts with a
// filter type, and its bytes are differences from the byte `pixelBytes`
// before them (Sub), the byte above (Up), their mean (Average) or the one of
// the left, upper and upper-left bytes nearest to left + upper - upper-left
// (Paeth). Each filter has a plain form and, on x86-64, an SSE2 form for
// whole rows (Up) and for pixels of 3 and 4 bytes, where a pixel's bytes
// are one vector; resio/reader_kernels.h lists them with the readers' other
// forms.
#pragma once

#include <cstddef>
#include <cstdint>

// Filter types of a stored row.
enum PngFilter : std::uint8_t { kPngFilterNone = 0, kPngFilterSub, kPngFilterUp, kPngFilterAverage, kPngFilterPaeth };

// Undoes one filter on the `length` bytes of `row` in place; `prior` is the
// row above as already undone (zeros above the first row), `pixelBytes` the
// bytes of a pixel rounded up to whole bytes (1 to 8).
using PngRowUnfilter = void (*)(std::uint8_t* row, const std::uint8_t* prior, std::size_t length,
                                std::size_t pixelBytes);

struct PngUnfilters {
  PngRowUnfilter sub;
  PngRowUnfilter up;
  PngRowUnfilter average;
  PngRowUnfilter paeth;
};

void UnfilterSubPlain(std::uint8_t* row, const std::uint8_t* prior, std::size_t length, std::size_t pixelBytes);
void UnfilterUpPlain(std::uint8_t* row, const std::uint8_t* prior, std::size_t length, std::size_t pixelBytes);
void UnfilterAveragePlain(std::uint8_t* row, const std::uint8_t* prior, std::size_t length, std::size_t pixelBytes);
void UnfilterPaethPlain(std::uint8_t* row, const std::uint8_t* prior, std::size_t length, std::size_t pixelBytes);
#if defined(__x86_64__)
void UnfilterSubSse2(std::uint8_t* row, const std::uint8_t* prior, std::size_t length, std::size_t pixelBytes);
void UnfilterUpSse2(std::uint8_t* row, const std::uint8_t* prior, std::size_t length, std::size_t pixelBytes);
void UnfilterAverageSse2(std::uint8_t* row, const std::uint8_t* prior, std::size_t length, std::size_t pixelBytes);
void UnfilterPaethSse2(std::uint8_t* row, const std::uint8_t* prior, std::size_t length, std::size_t pixelBytes);
#endif

// Undoes `filter` on a row through `forms`; false for a filter type the
// format does not have (the row is left as it was).
bool UnfilterPngRow(const PngUnfilters& forms, std::uint8_t filter, std::uint8_t* row, const std::uint8_t* prior,
                    std::size_t length, std::size_t pixelBytes);
