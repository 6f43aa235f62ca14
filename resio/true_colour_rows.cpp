#include "resio/true_colour_rows.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

void DropFourthBytePlain(std::uint8_t* row, const std::uint8_t* stored, std::size_t width) {
  for (std::size_t x = 0; x < width; ++x, stored += 4, row += 3) {
    row[0] = stored[0];
    row[1] = stored[1];
    row[2] = stored[2];
  }
}

void SwapRedAndBluePlain(std::uint8_t* row, const std::uint8_t* stored, std::size_t width) {
  for (std::size_t x = 0; x < width; ++x, row += 3, stored += 3) {
    row[0] = stored[2];
    row[1] = stored[1];
    row[2] = stored[0];
  }
}

void FiveBitChannelsPlain(std::uint8_t* row, const std::uint8_t* stored, std::size_t width) {
  for (std::size_t x = 0; x < width; ++x, stored += 2, row += 3) {
    const unsigned word = stored[0] | (unsigned{stored[1]} << 8);
    row[0] = static_cast<std::uint8_t>(word & 0x1F);
    row[1] = static_cast<std::uint8_t>((word >> 5) & 0x1F);
    row[2] = static_cast<std::uint8_t>((word >> 10) & 0x1F);
  }
}

#if defined(__x86_64__)

namespace {

// Blue, green, red of four 4-byte pixels into the low 12 bytes, the high 4
// bytes zero.
__attribute__((target("ssse3"))) inline __m128i PickThreeOfFour(__m128i pixels) {
  const __m128i pick = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  return _mm_shuffle_epi8(pixels, pick);
}

}  // namespace

__attribute__((target("ssse3"))) void DropFourthByteSsse3(std::uint8_t* row, const std::uint8_t* stored,
                                                          std::size_t width) {
  std::size_t x = 0;
  // Sixteen pixels make three whole stores of twelve-byte groups joined.
  for (; x + 16 <= width; x += 16) {
    const std::uint8_t* from = stored + 4 * x;
    const __m128i a = PickThreeOfFour(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
    const __m128i b = PickThreeOfFour(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16)));
    const __m128i c = PickThreeOfFour(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32)));
    const __m128i d = PickThreeOfFour(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 48)));
    __m128i* to = reinterpret_cast<__m128i*>(row + 3 * x);
    _mm_storeu_si128(to, _mm_or_si128(a, _mm_slli_si128(b, 12)));
    _mm_storeu_si128(to + 1, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
    _mm_storeu_si128(to + 2, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
  }
  // Four pixels at a time, each store's last four bytes overwritten by the
  // next: only while they are still inside the row.
  for (; x + 6 <= width; x += 4) {
    const __m128i a = PickThreeOfFour(_mm_loadu_si128(reinterpret_cast<const __m128i*>(stored + 4 * x)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 3 * x), a);
  }
  DropFourthBytePlain(row + 3 * x, stored + 4 * x, width - x);
}

__attribute__((target("ssse3"))) void FiveBitChannelsSsse3(std::uint8_t* row, const std::uint8_t* stored,
                                                           std::size_t width) {
  // Eight pixels at a time: the channels as bytes (blue 0-7 and green 8-15
  // of one vector, red 0-7 of another), interleaved into 16 + 8 bytes.
  const __m128i five = _mm_set1_epi16(0x1F);
  const __m128i firstFromBlueGreen = _mm_setr_epi8(0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5);
  const __m128i firstFromRed = _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
  const __m128i restFromBlueGreen = _mm_setr_epi8(13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i restFromRed = _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1);
  std::size_t x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stored + 2 * x));
    const __m128i blue = _mm_and_si128(words, five);
    const __m128i green = _mm_and_si128(_mm_srli_epi16(words, 5), five);
    const __m128i red = _mm_and_si128(_mm_srli_epi16(words, 10), five);
    const __m128i blueGreen = _mm_packus_epi16(blue, green);
    const __m128i reds = _mm_packus_epi16(red, red);
    const __m128i first =
        _mm_or_si128(_mm_shuffle_epi8(blueGreen, firstFromBlueGreen), _mm_shuffle_epi8(reds, firstFromRed));
    const __m128i rest =
        _mm_or_si128(_mm_shuffle_epi8(blueGreen, restFromBlueGreen), _mm_shuffle_epi8(reds, restFromRed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 3 * x), first);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(row + 3 * x + 16), rest);
  }
  FiveBitChannelsPlain(row + 3 * x, stored + 2 * x, width - x);
}

__attribute__((target("avx2"))) void FiveBitChannelsAvx2(std::uint8_t* row, const std::uint8_t* stored,
                                                         std::size_t width) {
  // Sixteen pixels at a time, each half of the vectors as eight pixels of
  // the SSSE3 form: 16 + 8 bytes from each half.
  const __m256i five = _mm256_set1_epi16(0x1F);
  const __m256i firstFromBlueGreen = _mm256_setr_epi8(0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5,  //
                                                      0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5);
  const __m256i firstFromRed = _mm256_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1,  //
                                                -1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
  const __m256i restFromBlueGreen = _mm256_setr_epi8(13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                                     13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i restFromRed = _mm256_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                               -1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1);
  std::size_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(stored + 2 * x));
    const __m256i blue = _mm256_and_si256(words, five);
    const __m256i green = _mm256_and_si256(_mm256_srli_epi16(words, 5), five);
    const __m256i red = _mm256_and_si256(_mm256_srli_epi16(words, 10), five);
    const __m256i blueGreen = _mm256_packus_epi16(blue, green);
    const __m256i reds = _mm256_packus_epi16(red, red);
    const __m256i first =
        _mm256_or_si256(_mm256_shuffle_epi8(blueGreen, firstFromBlueGreen), _mm256_shuffle_epi8(reds, firstFromRed));
    const __m256i rest =
        _mm256_or_si256(_mm256_shuffle_epi8(blueGreen, restFromBlueGreen), _mm256_shuffle_epi8(reds, restFromRed));
    std::uint8_t* to = row + 3 * x;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(first));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 16), _mm256_castsi256_si128(rest));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 24), _mm256_extracti128_si256(first, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 40), _mm256_extracti128_si256(rest, 1));
  }
  FiveBitChannelsSsse3(row + 3 * x, stored + 2 * x, width - x);
}

// Five pixels a step: 16 bytes loaded and stored, of which the 15 of the
// five pixels are kept (the last byte is written again by the next step).
__attribute__((target("ssse3"))) void SwapRedAndBlueSsse3(std::uint8_t* row, const std::uint8_t* stored,
                                                          std::size_t width) {
  const __m128i swap = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  std::size_t x = 0;
  for (; x + 6 <= width; x += 5) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stored + 3 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 3 * x), _mm_shuffle_epi8(pixels, swap));
  }
  SwapRedAndBluePlain(row + 3 * x, stored + 3 * x, width - x);
}

#endif  // __x86_64__
