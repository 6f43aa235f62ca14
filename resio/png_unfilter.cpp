#include "resio/png_unfilter.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

// ---- Plain forms: the loops of the format's definition ----

void UnfilterSubPlain(std::uint8_t* row, const std::uint8_t*, std::size_t length, std::size_t pixelBytes) {
  for (std::size_t i = pixelBytes; i < length; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - pixelBytes]);
}

void UnfilterUpPlain(std::uint8_t* row, const std::uint8_t* prior, std::size_t length, std::size_t) {
  for (std::size_t i = 0; i < length; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
}

void UnfilterAveragePlain(std::uint8_t* row, const std::uint8_t* prior, std::size_t length, std::size_t pixelBytes) {
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned left = i >= pixelBytes ? row[i - pixelBytes] : 0u;
    row[i] = static_cast<std::uint8_t>(row[i] + ((left + prior[i]) >> 1));
  }
}

namespace {

// The one of left, upper and upper-left nearest to left + upper -
// upper-left; ties go to left, then upper.
unsigned PaethPredictor(int left, int upper, int upperLeft) {
  const int p = left + upper - upperLeft;
  const int toLeft = std::abs(p - left);
  const int toUpper = std::abs(p - upper);
  const int toUpperLeft = std::abs(p - upperLeft);
  if (toLeft <= toUpper && toLeft <= toUpperLeft) return static_cast<unsigned>(left);
  if (toUpper <= toUpperLeft) return static_cast<unsigned>(upper);
  return static_cast<unsigned>(upperLeft);
}

}  // namespace

void UnfilterPaethPlain(std::uint8_t* row, const std::uint8_t* prior, std::size_t length, std::size_t pixelBytes) {
  for (std::size_t i = 0; i < length; ++i) {
    const int left = i >= pixelBytes ? row[i - pixelBytes] : 0;
    const int upperLeft = i >= pixelBytes ? prior[i - pixelBytes] : 0;
    row[i] = static_cast<std::uint8_t>(row[i] + PaethPredictor(left, prior[i], upperLeft));
  }
}

#if defined(__x86_64__)

// ---- SSE2 forms ----
// Up adds 16 bytes at a time. Sub, Average and Paeth depend on the pixel to
// the left, so they take one pixel a step, its 3 or 4 bytes in one vector;
// other pixel sizes take the plain loops.

namespace {

// A pixel's bytes as the low lanes of a vector. Away from the row's end a
// pixel of 3 bytes is loaded with the byte after it, in one move (the lane
// it fills is never stored); a load of 3 bytes alone would be put together
// in memory and stall on its way into the vector.
template <std::size_t pixelBytes>
__m128i LoadPixel(const std::uint8_t* at, bool last) {
  std::uint32_t value = 0;
  if (pixelBytes == 3 && last)
    std::memcpy(&value, at, 3);
  else
    std::memcpy(&value, at, 4);
  return _mm_cvtsi32_si128(static_cast<int>(value));
}

template <std::size_t pixelBytes>
void StorePixel(std::uint8_t* at, __m128i pixel) {
  const auto value = static_cast<std::uint32_t>(_mm_cvtsi128_si32(pixel));
  std::memcpy(at, &value, pixelBytes);
}

__m128i Absolute16(__m128i value) { return _mm_max_epi16(value, _mm_sub_epi16(_mm_setzero_si128(), value)); }

__m128i Select(__m128i mask, __m128i chosen, __m128i other) {
  return _mm_or_si128(_mm_and_si128(mask, chosen), _mm_andnot_si128(mask, other));
}

}  // namespace

void UnfilterUpSse2(std::uint8_t* row, const std::uint8_t* prior, std::size_t length, std::size_t pixelBytes) {
  std::size_t i = 0;
  for (; i + 16 <= length; i += 16) {
    const __m128i sum = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), sum);
  }
  UnfilterUpPlain(row + i, prior + i, length - i, pixelBytes);
}

namespace {

template <std::size_t pixelBytes>
void SubPixels(std::uint8_t* row, std::size_t length) {
  __m128i left = _mm_setzero_si128();
  for (std::size_t i = 0; i + pixelBytes <= length; i += pixelBytes) {
    left = _mm_add_epi8(left, LoadPixel<pixelBytes>(row + i, i + 4 > length));
    StorePixel<pixelBytes>(row + i, left);
  }
}

}  // namespace

void UnfilterSubSse2(std::uint8_t* row, const std::uint8_t* prior, std::size_t length, std::size_t pixelBytes) {
  if (pixelBytes == 3) return SubPixels<3>(row, length);
  if (pixelBytes == 4) return SubPixels<4>(row, length);
  UnfilterSubPlain(row, prior, length, pixelBytes);
}

namespace {

template <std::size_t pixelBytes>
void AveragePixels(std::uint8_t* row, const std::uint8_t* prior, std::size_t length) {
  const __m128i one = _mm_set1_epi8(1);
  __m128i left = _mm_setzero_si128();
  for (std::size_t i = 0; i + pixelBytes <= length; i += pixelBytes) {
    const __m128i upper = LoadPixel<pixelBytes>(prior + i, i + 4 > length);
    // The rounded-up mean less the carry it rounded with: the mean rounded down.
    const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(left, upper), _mm_and_si128(_mm_xor_si128(left, upper), one));
    left = _mm_add_epi8(LoadPixel<pixelBytes>(row + i, i + 4 > length), mean);
    StorePixel<pixelBytes>(row + i, left);
  }
}

}  // namespace

void UnfilterAverageSse2(std::uint8_t* row, const std::uint8_t* prior, std::size_t length, std::size_t pixelBytes) {
  if (pixelBytes == 3) return AveragePixels<3>(row, prior, length);
  if (pixelBytes == 4) return AveragePixels<4>(row, prior, length);
  UnfilterAveragePlain(row, prior, length, pixelBytes);
}

namespace {

template <std::size_t pixelBytes>
void PaethPixels(std::uint8_t* row, const std::uint8_t* prior, std::size_t length) {
  const __m128i zero = _mm_setzero_si128();
  // 16-bit lanes: the differences below need signs.
  __m128i left = zero, upperLeft = zero;
  for (std::size_t i = 0; i + pixelBytes <= length; i += pixelBytes) {
    const __m128i upper = _mm_unpacklo_epi8(LoadPixel<pixelBytes>(prior + i, i + 4 > length), zero);
    // p - left = upper - upperLeft, p - upper = left - upperLeft, and
    // p - upperLeft is their sum.
    __m128i toLeft = _mm_sub_epi16(upper, upperLeft);
    __m128i toUpper = _mm_sub_epi16(left, upperLeft);
    __m128i toUpperLeft = _mm_add_epi16(toLeft, toUpper);
    toLeft = Absolute16(toLeft);
    toUpper = Absolute16(toUpper);
    toUpperLeft = Absolute16(toUpperLeft);
    const __m128i smallest = _mm_min_epi16(toUpperLeft, _mm_min_epi16(toLeft, toUpper));
    const __m128i nearest =
        Select(_mm_cmpeq_epi16(smallest, toLeft), left, Select(_mm_cmpeq_epi16(smallest, toUpper), upper, upperLeft));
    // Byte lanes wrap as the format's sums do; the high bytes stay zero.
    left = _mm_add_epi8(_mm_unpacklo_epi8(LoadPixel<pixelBytes>(row + i, i + 4 > length), zero), nearest);
    StorePixel<pixelBytes>(row + i, _mm_packus_epi16(left, left));
    upperLeft = upper;
  }
}

}  // namespace

void UnfilterPaethSse2(std::uint8_t* row, const std::uint8_t* prior, std::size_t length, std::size_t pixelBytes) {
  if (pixelBytes == 3) return PaethPixels<3>(row, prior, length);
  if (pixelBytes == 4) return PaethPixels<4>(row, prior, length);
  UnfilterPaethPlain(row, prior, length, pixelBytes);
}

#endif

bool UnfilterPngRow(const PngUnfilters& forms, std::uint8_t filter, std::uint8_t* row, const std::uint8_t* prior,
                    std::size_t length, std::size_t pixelBytes) {
  switch (filter) {
    case kPngFilterNone: return true;
    case kPngFilterSub: forms.sub(row, prior, length, pixelBytes); return true;
    case kPngFilterUp: forms.up(row, prior, length, pixelBytes); return true;
    case kPngFilterAverage: forms.average(row, prior, length, pixelBytes); return true;
    case kPngFilterPaeth: forms.paeth(row, prior, length, pixelBytes); return true;
    default: return false;
  }
}
