#include "resio/picture_rows.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Byte i of kSpread[b] is bit 7 - i of b: the eight pixels of one plane
// byte, leftmost first, one byte each.
constexpr std::array<std::uint64_t, 256> MakeSpread() {
  std::array<std::uint64_t, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    for (unsigned i = 0; i < 8; ++i) {
      if ((b >> (7 - i)) & 1u) table[b] |= std::uint64_t{1} << (8 * i);
    }
  }
  return table;
}
constexpr std::array<std::uint64_t, 256> kSpread = MakeSpread();

// Eight pixel values of column `column` (byte i = pixel 8 * column + i).
std::uint64_t Gather(const std::uint8_t* const* planeRows, int count, std::size_t column) {
  std::uint64_t values = 0;
  for (int p = 0; p < count; ++p) values |= kSpread[planeRows[p][column]] << p;
  return values;
}

// The same for a count known when compiling, so that the loop unrolls into
// constant shifts; the plane rows are copied first, as stores through the
// row being written could otherwise change them.
template <int kCount>
struct FixedPlanes {
  const std::uint8_t* rows[kCount];
  explicit FixedPlanes(const std::uint8_t* const* planeRows) { std::copy_n(planeRows, kCount, rows); }
  std::uint64_t Gather(std::size_t column) const {
    std::uint64_t values = 0;
    for (int p = 0; p < kCount; ++p) values |= kSpread[rows[p][column]] << p;
    return values;
  }
};

template <int kCount>
void WholeColumnsToBytes(std::uint8_t* row, const std::uint8_t* const* planeRows, std::size_t columns) {
  const FixedPlanes<kCount> planes(planeRows);
  for (std::size_t c = 0; c < columns; ++c) {
    const std::uint64_t values = planes.Gather(c);
    std::uint8_t eight[8];
    for (int i = 0; i < 8; ++i) eight[i] = static_cast<std::uint8_t>(values >> (8 * i));
    std::memcpy(row + 8 * c, eight, 8);
  }
}

// Four planes or fewer into packed 4-bit pixels: byte 2k of `paired` is
// value 2k in its high and value 2k + 1 in its low half.
template <int kCount>
void WholeColumnsToNibbles(std::uint8_t* row, const std::uint8_t* const* planeRows, std::size_t columns) {
  const FixedPlanes<kCount> planes(planeRows);
  for (std::size_t c = 0; c < columns; ++c) {
    const std::uint64_t values = planes.Gather(c) & 0x0F0F0F0F0F0F0F0Fu;
    const std::uint64_t paired = (values << 4) | (values >> 8);
    const std::uint8_t four[4] = {static_cast<std::uint8_t>(paired), static_cast<std::uint8_t>(paired >> 16),
                                  static_cast<std::uint8_t>(paired >> 32), static_cast<std::uint8_t>(paired >> 48)};
    std::memcpy(row + 4 * c, four, 4);
  }
}

// The eight pixels of column c as BGR bytes, each channel's value moved up
// to the top of its byte.
template <int kCount>
void ColumnToBgr(std::uint8_t* row, const FixedPlanes<kCount>& r, const FixedPlanes<kCount>& g,
                 const FixedPlanes<kCount>& b, std::size_t c) {
  constexpr int kShift = 8 - kCount;
  const std::uint64_t rv = r.Gather(c) << kShift, gv = g.Gather(c) << kShift, bv = b.Gather(c) << kShift;
  std::uint8_t bgr[24];
  for (int i = 0; i < 8; ++i) {
    bgr[3 * i] = static_cast<std::uint8_t>(bv >> (8 * i));
    bgr[3 * i + 1] = static_cast<std::uint8_t>(gv >> (8 * i));
    bgr[3 * i + 2] = static_cast<std::uint8_t>(rv >> (8 * i));
  }
  std::memcpy(row + 24 * c, bgr, 24);
}

template <int kCount>
void WholeColumnsToBgr(std::uint8_t* row, const std::uint8_t* const* red, const std::uint8_t* const* green,
                       const std::uint8_t* const* blue, std::size_t columns) {
  const FixedPlanes<kCount> r(red), g(green), b(blue);
  for (std::size_t c = 0; c < columns; ++c) ColumnToBgr(row, r, g, b, c);
}

#if defined(__x86_64__)
// Sixteen pixel values of one channel from its planes' two bytes at
// `column` (2 * step), each shifted left by 8 - kCount: each plane's two
// bytes spread over the sixteen bytes, eight each, every byte kept to its
// pixel's bit, which chooses by a sign operation the plane's weight or
// nothing. The leftmost pixel's bit is its byte's top one and reads as
// negative: its weights come negated and sum to the value negated, which
// one more sign operation undoes (each step modulo 256, so that the weight
// 0x80, negative itself, adds right too).
template <int kCount>
__attribute__((target("ssse3"))) __m128i SixteenValues(const FixedPlanes<kCount>& planes, std::size_t column) {
  const __m128i spread = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1);
  const __m128i pixelBits = _mm_setr_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
  const __m128i topBit = _mm_setr_epi8(-1, 1, 1, 1, 1, 1, 1, 1, -1, 1, 1, 1, 1, 1, 1, 1);
  constexpr int kShift = 8 - kCount;
  __m128i values = _mm_setzero_si128();
  for (int p = 0; p < kCount; ++p) {
    std::uint16_t two;
    std::memcpy(&two, planes.rows[p] + column, 2);
    const __m128i bytes = _mm_shuffle_epi8(_mm_cvtsi32_si128(two), spread);
    const __m128i weight = _mm_set1_epi8(static_cast<char>(1u << (p + kShift)));
    values = _mm_add_epi8(values, _mm_sign_epi8(weight, _mm_and_si128(bytes, pixelBits)));
  }
  return _mm_sign_epi8(values, topBit);
}

// Columns `from` to `columns` of WholeColumnsToBgr, sixteen pixels a step:
// their values collected by vector compares, the three channels interleaved
// by byte shuffles; an odd last column as eight pixels.
template <int kCount>
__attribute__((target("ssse3"))) void ColumnsToBgrSsse3(std::uint8_t* row, const FixedPlanes<kCount>& r,
                                                        const FixedPlanes<kCount>& g, const FixedPlanes<kCount>& b,
                                                        std::size_t from, std::size_t columns) {
  // Output bytes 0-15, 16-31 and 32-47 of sixteen pixels, each from blue,
  // green and red (-1: none).
  const __m128i b0 = _mm_setr_epi8(0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5);
  const __m128i g0 = _mm_setr_epi8(-1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1);
  const __m128i r0 = _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
  const __m128i b1 = _mm_setr_epi8(-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1);
  const __m128i g1 = _mm_setr_epi8(5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10);
  const __m128i r1 = _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1);
  const __m128i b2 = _mm_setr_epi8(-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1);
  const __m128i g2 = _mm_setr_epi8(-1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1);
  const __m128i r2 = _mm_setr_epi8(10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15);
  std::size_t c = from;
  for (; c + 2 <= columns; c += 2) {
    const __m128i bv = SixteenValues(b, c), gv = SixteenValues(g, c), rv = SixteenValues(r, c);
    __m128i* to = reinterpret_cast<__m128i*>(row + 24 * c);
    _mm_storeu_si128(
        to, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(bv, b0), _mm_shuffle_epi8(gv, g0)), _mm_shuffle_epi8(rv, r0)));
    _mm_storeu_si128(to + 1, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(bv, b1), _mm_shuffle_epi8(gv, g1)),
                                          _mm_shuffle_epi8(rv, r1)));
    _mm_storeu_si128(to + 2, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(bv, b2), _mm_shuffle_epi8(gv, g2)),
                                          _mm_shuffle_epi8(rv, r2)));
  }
  if (c < columns) ColumnToBgr(row, r, g, b, c);
}

template <int kCount>
__attribute__((target("ssse3"))) void WholeColumnsToBgrSsse3(std::uint8_t* row, const std::uint8_t* const* red,
                                                             const std::uint8_t* const* green,
                                                             const std::uint8_t* const* blue, std::size_t columns) {
  const FixedPlanes<kCount> r(red), g(green), b(blue);
  ColumnsToBgrSsse3(row, r, g, b, 0, columns);
}

// The AVX2 form takes 32 pixels (four columns) a step and writes their 96
// bytes as three 32-byte stores. Each store's two halves come from the two
// halves of the channels' value vectors by in-lane shuffles alone: the low
// half of a channel's vector holds the sixteen pixels of that channel that
// the low halves of the three stores need (bytes 0-15, 32-47 and 64-79 of
// the output), the high half the other sixteen. The broadcast of a plane's
// four bytes lets either half take any of the 32 pixels.
struct BgrAvx2Tables {
  // For blue, green and red: each value byte's plane byte (0-3) and pixel
  // bit in it.
  alignas(32) std::uint8_t planeByte[3][32];
  alignas(32) std::uint8_t pixelBit[3][32];
  // -1 where the pixel bit is a byte's top bit, 1 elsewhere.
  alignas(32) std::int8_t topBit[3][32];
  // For each store and each channel: the channel's value byte (within the
  // half) that each output byte takes, 0x80 for none.
  alignas(32) std::uint8_t pick[3][3][32];
};

constexpr BgrAvx2Tables MakeBgrAvx2Tables() {
  BgrAvx2Tables tables{};
  int filled[3][2] = {};
  for (int out = 0; out < 96; ++out) {
    const int half = (out / 16) % 2, pixel = out / 3, channel = out % 3;
    const int slot = filled[channel][half]++;
    tables.planeByte[channel][16 * half + slot] = static_cast<std::uint8_t>(pixel / 8);
    tables.pixelBit[channel][16 * half + slot] = static_cast<std::uint8_t>(0x80u >> (pixel % 8));
    tables.topBit[channel][16 * half + slot] = static_cast<std::int8_t>(pixel % 8 == 0 ? -1 : 1);
    for (int c = 0; c < 3; ++c)
      tables.pick[out / 32][c][out % 32] = static_cast<std::uint8_t>(c == channel ? slot : 0x80);
  }
  return tables;
}
constexpr BgrAvx2Tables kBgrAvx2 = MakeBgrAvx2Tables();

// Every half of every channel takes exactly sixteen pixels.
constexpr bool EveryHalfFull() {
  int filled[3][2] = {};
  for (int out = 0; out < 96; ++out) ++filled[out % 3][(out / 16) % 2];
  for (const auto& halves : filled) {
    if (halves[0] != 16 || halves[1] != 16) return false;
  }
  return true;
}
static_assert(EveryHalfFull());

__attribute__((target("avx2"))) inline __m256i LoadTable(const std::uint8_t* bytes) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
}

// One channel's 32 pixel values of columns `column` to column + 3, placed
// as `planeByte` and `pixelBit` say, each shifted left by 8 - kCount. Each
// plane's bits of the pixels, kept by an and, choose by a sign operation
// the plane's weight or nothing; where the bit is the top one of its byte
// it reads as negative, and the weight comes negated. The sum of the
// weights is thus the value, negated at those pixels, which one more sign
// operation with `topBit` (-1 there, 1 elsewhere) undoes; each step
// modulo 256, so that the weight 0x80, negative itself, adds right too.
template <int kCount>
__attribute__((target("avx2"))) __m256i ThirtyTwoValues(const FixedPlanes<kCount>& planes, std::size_t column,
                                                        __m256i planeByte, __m256i pixelBit, __m256i topBit) {
  constexpr int kShift = 8 - kCount;
  __m256i values = _mm256_setzero_si256();
  for (int p = 0; p < kCount; ++p) {
    std::uint32_t four;
    std::memcpy(&four, planes.rows[p] + column, 4);
    const __m256i bytes = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(four)), planeByte);
    const __m256i weight = _mm256_set1_epi8(static_cast<char>(1u << (p + kShift)));
    values = _mm256_add_epi8(values, _mm256_sign_epi8(weight, _mm256_and_si256(bytes, pixelBit)));
  }
  return _mm256_sign_epi8(values, topBit);
}

// WholeColumnsToBgr 32 pixels a step, the last one to three columns by the
// SSSE3 steps.
template <int kCount>
__attribute__((target("avx2"))) void WholeColumnsToBgrAvx2(std::uint8_t* row, const std::uint8_t* const* red,
                                                           const std::uint8_t* const* green,
                                                           const std::uint8_t* const* blue, std::size_t columns) {
  const FixedPlanes<kCount> r(red), g(green), b(blue);
  __m256i planeByte[3], pixelBit[3], topBit[3];
  for (int channel = 0; channel < 3; ++channel) {
    planeByte[channel] = LoadTable(kBgrAvx2.planeByte[channel]);
    pixelBit[channel] = LoadTable(kBgrAvx2.pixelBit[channel]);
    topBit[channel] = LoadTable(reinterpret_cast<const std::uint8_t*>(kBgrAvx2.topBit[channel]));
  }
  std::size_t c = 0;
  for (; c + 4 <= columns; c += 4) {
    const __m256i bv = ThirtyTwoValues(b, c, planeByte[0], pixelBit[0], topBit[0]);
    const __m256i gv = ThirtyTwoValues(g, c, planeByte[1], pixelBit[1], topBit[1]);
    const __m256i rv = ThirtyTwoValues(r, c, planeByte[2], pixelBit[2], topBit[2]);
    __m256i* to = reinterpret_cast<__m256i*>(row + 24 * c);
    for (int store = 0; store < 3; ++store) {
      const auto& pick = kBgrAvx2.pick[store];
      const __m256i bgr = _mm256_or_si256(
          _mm256_or_si256(_mm256_shuffle_epi8(bv, LoadTable(pick[0])), _mm256_shuffle_epi8(gv, LoadTable(pick[1]))),
          _mm256_shuffle_epi8(rv, LoadTable(pick[2])));
      _mm256_storeu_si256(to + store, bgr);
    }
  }
  ColumnsToBgrSsse3(row, r, g, b, c, columns);
}
#endif

template <template <int> class Job, typename... Args>
bool ForPlaneCount(int count, Args... args) {
  switch (count) {
    case 1: Job<1>::Run(args...); return true;
    case 2: Job<2>::Run(args...); return true;
    case 3: Job<3>::Run(args...); return true;
    case 4: Job<4>::Run(args...); return true;
    case 5: Job<5>::Run(args...); return true;
    case 6: Job<6>::Run(args...); return true;
    case 7: Job<7>::Run(args...); return true;
    case 8: Job<8>::Run(args...); return true;
    default: return false;
  }
}
template <int kCount>
struct ToBytes {
  static void Run(std::uint8_t* row, const std::uint8_t* const* planeRows, std::size_t columns) {
    WholeColumnsToBytes<kCount>(row, planeRows, columns);
  }
};
template <int kCount>
struct ToNibbles {
  static void Run(std::uint8_t* row, const std::uint8_t* const* planeRows, std::size_t columns) {
    WholeColumnsToNibbles<kCount>(row, planeRows, columns);
  }
};
template <int kCount>
struct ToBgr {
  static void Run(std::uint8_t* row, const std::uint8_t* const* red, const std::uint8_t* const* green,
                  const std::uint8_t* const* blue, std::size_t columns) {
    WholeColumnsToBgr<kCount>(row, red, green, blue, columns);
  }
};

#if defined(__x86_64__)
template <int kCount>
struct ToBgrSsse3 {
  static void Run(std::uint8_t* row, const std::uint8_t* const* red, const std::uint8_t* const* green,
                  const std::uint8_t* const* blue, std::size_t columns) {
    WholeColumnsToBgrSsse3<kCount>(row, red, green, blue, columns);
  }
};
template <int kCount>
struct ToBgrAvx2 {
  static void Run(std::uint8_t* row, const std::uint8_t* const* red, const std::uint8_t* const* green,
                  const std::uint8_t* const* blue, std::size_t columns) {
    WholeColumnsToBgrAvx2<kCount>(row, red, green, blue, columns);
  }
};
#endif

std::uint8_t ByteOf(std::uint64_t values, int i) { return static_cast<std::uint8_t>(values >> (8 * i)); }

// Packs eight byte values into the layout of `bits` (1, 4 or 8); gives the
// bytes written for `pixels` (1 to 8) pixels.
std::size_t PackEight(std::uint8_t* to, std::uint64_t values, int pixels, int bits) {
  if (bits == 8) {
    for (int i = 0; i < pixels; ++i) to[i] = ByteOf(values, i);
    return static_cast<std::size_t>(pixels);
  }
  if (bits == 4) {
    const std::size_t bytes = static_cast<std::size_t>(pixels + 1) / 2;
    for (std::size_t k = 0; k < bytes; ++k) {
      const int left = static_cast<int>(2 * k);
      const std::uint8_t high = static_cast<std::uint8_t>((ByteOf(values, left) & 0x0F) << 4);
      const std::uint8_t low = left + 1 < pixels ? (ByteOf(values, left + 1) & 0x0F) : 0;
      to[k] = static_cast<std::uint8_t>(high | low);
    }
    return bytes;
  }
  std::uint8_t packed = 0;
  for (int i = 0; i < pixels; ++i) {
    if (ByteOf(values, i)) packed |= static_cast<std::uint8_t>(0x80u >> i);
  }
  to[0] = packed;
  return 1;
}

}  // namespace

int RowLayoutBits(int depth) {
  if (depth == 1 || depth == 4) return depth;
  return depth <= 8 ? 8 : 24;
}

std::size_t RowLayoutBytes(const PictureRecord& picture) {
  if (picture.width <= 0) return 0;
  return (static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(RowLayoutBits(picture.depth)) + 7) / 8;
}

int FetchRow(std::uint8_t* row, const PictureRecord& picture, int y) {
  if (!picture.fetchPixel || y < 0 || y >= picture.height) {
    std::memset(row, 0, RowLayoutBytes(picture));
    return 0;
  }
  if (picture.fetchRow)
    picture.fetchRow(row, picture, y);
  else
    FetchRowByPixels(row, picture, y);
  return 1;
}

void FetchRowByPixels(std::uint8_t* row, const PictureRecord& picture, int y) {
  const int bits = RowLayoutBits(picture.depth);
  std::memset(row, 0, RowLayoutBytes(picture));
  for (int x = 0; x < picture.width; ++x) {
    ColourEntry colour{};
    const int index = FetchPixel(colour, picture, x, y);
    switch (bits) {
      case 1:
        if (index != 0) row[x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
        break;
      case 4: row[x / 2] |= static_cast<std::uint8_t>((index & 0x0F) << (x % 2 == 0 ? 4 : 0)); break;
      case 8: row[x] = static_cast<std::uint8_t>(index); break;
      default:
        row[3 * x] = colour.blue;
        row[3 * x + 1] = colour.green;
        row[3 * x + 2] = colour.red;
        break;
    }
  }
}

void CopyPackedRow(std::uint8_t* row, const std::uint8_t* stored, int width, int bits) {
  if (width <= 0) return;
  const std::size_t usedBits = static_cast<std::size_t>(width) * static_cast<std::size_t>(bits);
  const std::size_t bytes = (usedBits + 7) / 8;
  std::memcpy(row, stored, bytes);
  const unsigned spare = static_cast<unsigned>(bytes * 8 - usedBits);
  if (spare) row[bytes - 1] &= static_cast<std::uint8_t>(0xFFu << spare);
}

void PlanesToIndexRow(std::uint8_t* row, const std::uint8_t* const* planeRows, int count, int width, int bits) {
  if (count == 1 && bits == 1) return CopyPackedRow(row, planeRows[0], width, 1);
  const std::size_t columns = static_cast<std::size_t>(width) / 8;
  const bool done = (bits == 8 && ForPlaneCount<ToBytes>(count, row, planeRows, columns)) ||
                    (bits == 4 && ForPlaneCount<ToNibbles>(count, row, planeRows, columns));
  if (!done) {
    std::uint8_t* to = row;
    for (std::size_t c = 0; c < columns; ++c) to += PackEight(to, Gather(planeRows, count, c), 8, bits);
  }
  const int rest = width % 8;
  if (rest) PackEight(row + columns * static_cast<std::size_t>(bits), Gather(planeRows, count, columns), rest, bits);
}

namespace {

// The whole 8-pixel columns by `Job`, the rest pixel by pixel.
template <template <int> class Job>
void PlanesToBgrRowBy(std::uint8_t* row, const std::uint8_t* const* red, const std::uint8_t* const* green,
                      const std::uint8_t* const* blue, int count, int width) {
  if (width <= 0) return;
  // Each value is below 1 << count, so shifting the eight bytes together
  // never carries into the next one.
  const int shift = 8 - count;
  std::size_t c = 0, x = 0;
  if (ForPlaneCount<Job>(count, row, red, green, blue, static_cast<std::size_t>(width) / 8)) {
    c = static_cast<std::size_t>(width) / 8;
    x = 8 * c;
  }
  std::uint8_t* to = row + 3 * x;
  for (; x < static_cast<std::size_t>(width); ++c) {
    const std::uint64_t r = Gather(red, count, c) << shift;
    const std::uint64_t g = Gather(green, count, c) << shift;
    const std::uint64_t b = Gather(blue, count, c) << shift;
    for (int i = 0; i < 8 && x < static_cast<std::size_t>(width); ++i, ++x) {
      *to++ = ByteOf(b, i);
      *to++ = ByteOf(g, i);
      *to++ = ByteOf(r, i);
    }
  }
}

}  // namespace

void PlanesToBgrRow(std::uint8_t* row, const std::uint8_t* const* red, const std::uint8_t* const* green,
                    const std::uint8_t* const* blue, int count, int width) {
  PlanesToBgrRowBy<ToBgr>(row, red, green, blue, count, width);
}

#if defined(__x86_64__)
void PlanesToBgrRowSsse3(std::uint8_t* row, const std::uint8_t* const* red, const std::uint8_t* const* green,
                         const std::uint8_t* const* blue, int count, int width) {
  PlanesToBgrRowBy<ToBgrSsse3>(row, red, green, blue, count, width);
}

void PlanesToBgrRowAvx2(std::uint8_t* row, const std::uint8_t* const* red, const std::uint8_t* const* green,
                        const std::uint8_t* const* blue, int count, int width) {
  PlanesToBgrRowBy<ToBgrAvx2>(row, red, green, blue, count, width);
}
#endif

void ColoursToPlanes(const std::uint32_t* colours, int width, std::uint8_t* const* planeRows, int count) {
  const std::size_t columns = (static_cast<std::size_t>(width) + 7) / 8;
  for (std::size_t c = 0; c < columns; ++c) {
    const std::size_t first = 8 * c;
    const std::size_t pixels = std::min<std::size_t>(8, static_cast<std::size_t>(width) - first);
    for (int channel = 0; channel < 3; ++channel) {
      std::uint64_t eight = 0;
      for (std::size_t i = 0; i < pixels; ++i) {
        eight |= std::uint64_t{static_cast<std::uint8_t>(colours[first + i] >> (8 * channel))} << (8 * i);
      }
      for (int p = 0; p < count; ++p) {
        // Bit p of byte i moves to bit 63 - i; no two bits meet, so nothing
        // carries, and the top byte holds the plane's byte.
        const std::uint64_t bits = (eight >> p) & 0x0101010101010101u;
        planeRows[channel * count + p][c] = static_cast<std::uint8_t>((bits * 0x8040201008040201u) >> 56);
      }
    }
  }
}

#if defined(__x86_64__)

namespace {

// The whole sixteen-pixel blocks of ColoursToPlanesSse2 for a count known
// when compiling, so that the plane loop unrolls.
template <int kCount>
void ColourBlocksToPlanesSse2(const std::uint32_t* colours, std::size_t blocks, std::uint8_t* const* planeRows) {
  // Sixteen pixels a step: a channel's sixteen bytes side by side, each half
  // of eight in the opposite order, so that the move mask of a plane's bits
  // has the leftmost pixel of each half in its top bit and is the plane's two
  // bytes as they are stored.
  std::uint8_t* rows[3 * kCount];
  std::copy_n(planeRows, 3 * kCount, rows);
  const __m128i low = _mm_set1_epi32(0xFF);
  for (std::size_t b = 0; b < blocks; ++b) {
    const __m128i* in = reinterpret_cast<const __m128i*>(colours + 16 * b);
    // Each register's four colours in the opposite order, and the registers
    // of each half swapped: pixels 7 to 0, then 15 to 8.
    const __m128i c0 = _mm_shuffle_epi32(_mm_loadu_si128(in + 1), 0x1B);
    const __m128i c1 = _mm_shuffle_epi32(_mm_loadu_si128(in), 0x1B);
    const __m128i c2 = _mm_shuffle_epi32(_mm_loadu_si128(in + 3), 0x1B);
    const __m128i c3 = _mm_shuffle_epi32(_mm_loadu_si128(in + 2), 0x1B);
    for (int channel = 0; channel < 3; ++channel) {
      const int by = 8 * channel;
      const __m128i bytes = _mm_packus_epi16(
          _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(c0, by), low), _mm_and_si128(_mm_srli_epi32(c1, by), low)),
          _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(c2, by), low), _mm_and_si128(_mm_srli_epi32(c3, by), low)));
      // The top plane's bit at the top of each byte, then each lower one by
      // doubling the bytes (a 16-bit shift carries only into bits below the
      // top ones of the next byte, which no mask reads).
      __m128i bits = _mm_slli_epi16(bytes, 8 - kCount);
      for (int p = kCount - 1; p >= 0; --p) {
        const auto mask = static_cast<std::uint16_t>(_mm_movemask_epi8(bits));
        std::memcpy(rows[channel * kCount + p] + 2 * b, &mask, 2);
        bits = _mm_add_epi8(bits, bits);
      }
    }
  }
}

}  // namespace

void ColoursToPlanesSse2(const std::uint32_t* colours, int width, std::uint8_t* const* planeRows, int count) {
  const std::size_t blocks = width > 0 ? static_cast<std::size_t>(width) / 16 : 0;
  switch (count) {
    case 1: ColourBlocksToPlanesSse2<1>(colours, blocks, planeRows); break;
    case 2: ColourBlocksToPlanesSse2<2>(colours, blocks, planeRows); break;
    case 3: ColourBlocksToPlanesSse2<3>(colours, blocks, planeRows); break;
    case 4: ColourBlocksToPlanesSse2<4>(colours, blocks, planeRows); break;
    case 5: ColourBlocksToPlanesSse2<5>(colours, blocks, planeRows); break;
    case 6: ColourBlocksToPlanesSse2<6>(colours, blocks, planeRows); break;
    case 7: ColourBlocksToPlanesSse2<7>(colours, blocks, planeRows); break;
    case 8: ColourBlocksToPlanesSse2<8>(colours, blocks, planeRows); break;
    default: return ColoursToPlanes(colours, width, planeRows, count);
  }
  if (static_cast<std::size_t>(width) == 16 * blocks) return;
  std::uint8_t* rest[3 * 8];
  for (int i = 0; i < 3 * count; ++i) rest[i] = planeRows[i] + 2 * blocks;
  ColoursToPlanes(colours + 16 * blocks, width - static_cast<int>(16 * blocks), rest, count);
}

#endif
