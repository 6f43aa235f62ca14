#include "resio/frame_colours.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

void BgrToOpaqueColoursPlain(std::uint32_t* out, const std::uint8_t* bgr, std::size_t width) {
  for (std::size_t x = 0; x < width; ++x, bgr += 3)
    out[x] = 0xFF000000u | std::uint32_t{bgr[2]} << 16 | std::uint32_t{bgr[1]} << 8 | bgr[0];
}

#if defined(__x86_64__)
// Sixteen pixels a step: the 48 bytes of three loads, cut into four groups
// of four pixels (12 bytes each) by byte alignment, each group spread into
// four colours by one shuffle and made opaque. Nothing past the pixels is read.
__attribute__((target("ssse3"))) void BgrToOpaqueColoursSsse3(std::uint32_t* out, const std::uint8_t* bgr,
                                                              std::size_t width) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  std::size_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m128i* in = reinterpret_cast<const __m128i*>(bgr + 3 * x);
    const __m128i a = _mm_loadu_si128(in);
    const __m128i b = _mm_loadu_si128(in + 1);
    const __m128i c = _mm_loadu_si128(in + 2);
    __m128i* to = reinterpret_cast<__m128i*>(out + x);
    _mm_storeu_si128(to, _mm_or_si128(_mm_shuffle_epi8(a, spread), opaque));
    _mm_storeu_si128(to + 1, _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), spread), opaque));
    _mm_storeu_si128(to + 2, _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), spread), opaque));
    _mm_storeu_si128(to + 3, _mm_or_si128(_mm_shuffle_epi8(_mm_srli_si128(c, 4), spread), opaque));
  }
  BgrToOpaqueColoursPlain(out + x, bgr + 3 * x, width - x);
}
#endif
