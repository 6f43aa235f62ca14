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

void SixteenBitFieldsPlain(std::uint8_t* row, const std::uint8_t* stored, std::size_t width,
                           const FieldConversion& fields) {
  const std::uint32_t* low = fields.byteParts[0];
  const std::uint32_t* high = fields.byteParts[1];
  for (std::size_t x = 0; x < width; ++x, stored += 2, row += 3) {
    const std::uint32_t bgr = low[stored[0]] | high[stored[1]];
    row[0] = static_cast<std::uint8_t>(bgr);
    row[1] = static_cast<std::uint8_t>(bgr >> 8);
    row[2] = static_cast<std::uint8_t>(bgr >> 16);
  }
}

void ThirtyTwoBitFields(std::uint8_t* row, const std::uint8_t* stored, std::size_t width,
                        const FieldConversion& fields) {
  const auto& parts = fields.byteParts;
  for (std::size_t x = 0; x < width; ++x, stored += 4, row += 3) {
    const std::uint32_t bgr = parts[0][stored[0]] | parts[1][stored[1]] | parts[2][stored[2]] | parts[3][stored[3]];
    row[0] = static_cast<std::uint8_t>(bgr);
    row[1] = static_cast<std::uint8_t>(bgr >> 8);
    row[2] = static_cast<std::uint8_t>(bgr >> 16);
  }
}

bool SetChannelField(std::uint32_t mask, ChannelField& field) {
  field = ChannelField{};
  field.mask = mask;
  if (mask == 0) return true;  // a channel the pixels do not hold: always 0
  unsigned shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const std::uint32_t value = mask >> shift;
  if ((value & (value + 1)) != 0) return false;
  unsigned bits = 0;
  while (bits < 32 && ((value >> bits) & 1)) ++bits;
  field.shift = static_cast<std::uint8_t>(shift);
  field.drop = static_cast<std::uint8_t>(bits > 8 ? bits - 8 : 0);
  // This is how ImageMagick and ffmpeg read such fields, 4-bit ones too.
  const unsigned kept = bits > 8 ? 8 : bits;
  for (unsigned v = 0; v < (1u << kept); ++v) {
    unsigned out = v << (8 - kept);
    if (kept == 5 || kept == 6) out |= v >> (2 * kept - 8);
    field.scale[v] = static_cast<std::uint8_t>(out);
  }
  return true;
}

void SetFieldConversion(FieldConversion& conversion, const ChannelField& blue, const ChannelField& green,
                        const ChannelField& red) {
  const ChannelField* channels[3] = {&blue, &green, &red};
  for (int c = 0; c < 3; ++c) {
    const ChannelField& field = *channels[c];
    const unsigned bits = static_cast<unsigned>(__builtin_popcount(field.mask));
    const unsigned kept = bits > 8 ? 8 : bits;
    conversion.mask[c] = field.mask;
    conversion.right[c] = static_cast<std::uint8_t>(field.shift + field.drop);
    conversion.left[c] = static_cast<std::uint8_t>(8 - kept);
    conversion.repeat[c] = static_cast<std::uint8_t>(kept == 5 || kept == 6 ? 2 * kept - 8 : 16);
  }
  // A byte's part of each channel: the field's reading of that byte alone
  // at its place in the pixel.
  for (unsigned k = 0; k < 4; ++k) {
    for (std::uint32_t b = 0; b < 256; ++b) {
      const std::uint32_t pixel = b << (8 * k);
      conversion.byteParts[k][b] = std::uint32_t{FieldValue(blue, pixel)} |
                                   std::uint32_t{FieldValue(green, pixel)} << 8 |
                                   std::uint32_t{FieldValue(red, pixel)} << 16;
    }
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

// A channel of 16-bit pixels as 8 bits in each 16-bit lane:
// ((pixel & mask) >> right) << left, OR-ed with itself >> repeat.
inline __m128i FieldChannel(__m128i words, __m128i mask, __m128i right, __m128i left, __m128i repeat) {
  const __m128i value = _mm_srl_epi16(_mm_and_si128(words, mask), right);
  return _mm_or_si128(_mm_sll_epi16(value, left), _mm_srl_epi16(value, repeat));
}

__attribute__((target("avx2"))) inline __m256i FieldChannel(__m256i words, __m256i mask, __m128i right, __m128i left,
                                                            __m128i repeat) {
  const __m256i value = _mm256_srl_epi16(_mm256_and_si256(words, mask), right);
  return _mm256_or_si256(_mm256_sll_epi16(value, left), _mm256_srl_epi16(value, repeat));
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

__attribute__((target("ssse3"))) void SixteenBitFieldsSsse3(std::uint8_t* row, const std::uint8_t* stored,
                                                            std::size_t width, const FieldConversion& fields) {
  // Eight pixels at a time: the channels as bytes (blue 0-7 and green 8-15
  // of one vector, red 0-7 of another), interleaved into 16 + 8 bytes.
  __m128i mask[3], right[3], left[3], repeat[3];
  for (int c = 0; c < 3; ++c) {
    mask[c] = _mm_set1_epi16(static_cast<short>(fields.mask[c]));
    right[c] = _mm_cvtsi32_si128(fields.right[c]);
    left[c] = _mm_cvtsi32_si128(fields.left[c]);
    repeat[c] = _mm_cvtsi32_si128(fields.repeat[c]);
  }
  const __m128i firstFromBlueGreen = _mm_setr_epi8(0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5);
  const __m128i firstFromRed = _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
  const __m128i restFromBlueGreen = _mm_setr_epi8(13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i restFromRed = _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1);
  auto channel = [&](__m128i words, int c) { return FieldChannel(words, mask[c], right[c], left[c], repeat[c]); };
  std::size_t x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stored + 2 * x));
    const __m128i blueGreen = _mm_packus_epi16(channel(words, 0), channel(words, 1));
    const __m128i red = channel(words, 2);
    const __m128i reds = _mm_packus_epi16(red, red);
    const __m128i first =
        _mm_or_si128(_mm_shuffle_epi8(blueGreen, firstFromBlueGreen), _mm_shuffle_epi8(reds, firstFromRed));
    const __m128i rest =
        _mm_or_si128(_mm_shuffle_epi8(blueGreen, restFromBlueGreen), _mm_shuffle_epi8(reds, restFromRed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 3 * x), first);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(row + 3 * x + 16), rest);
  }
  SixteenBitFieldsPlain(row + 3 * x, stored + 2 * x, width - x, fields);
}

__attribute__((target("avx2"))) void SixteenBitFieldsAvx2(std::uint8_t* row, const std::uint8_t* stored,
                                                          std::size_t width, const FieldConversion& fields) {
  // Sixteen pixels at a time, each half of the vectors as eight pixels of
  // the SSSE3 form: 16 + 8 bytes from each half.
  __m256i mask[3];
  __m128i right[3], left[3], repeat[3];
  for (int c = 0; c < 3; ++c) {
    mask[c] = _mm256_set1_epi16(static_cast<short>(fields.mask[c]));
    right[c] = _mm_cvtsi32_si128(fields.right[c]);
    left[c] = _mm_cvtsi32_si128(fields.left[c]);
    repeat[c] = _mm_cvtsi32_si128(fields.repeat[c]);
  }
  const __m256i firstFromBlueGreen = _mm256_setr_epi8(0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5,  //
                                                      0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5);
  const __m256i firstFromRed = _mm256_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1,  //
                                                -1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
  const __m256i restFromBlueGreen = _mm256_setr_epi8(13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                                     13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i restFromRed = _mm256_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                               -1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1);
  // No lambda here: it would not share the function's AVX2 target, and
  // would pass its 256-bit values in another way than this code takes them.
  std::size_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(stored + 2 * x));
    const __m256i blue = FieldChannel(words, mask[0], right[0], left[0], repeat[0]);
    const __m256i green = FieldChannel(words, mask[1], right[1], left[1], repeat[1]);
    const __m256i blueGreen = _mm256_packus_epi16(blue, green);
    const __m256i red = FieldChannel(words, mask[2], right[2], left[2], repeat[2]);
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
  SixteenBitFieldsSsse3(row + 3 * x, stored + 2 * x, width - x, fields);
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
