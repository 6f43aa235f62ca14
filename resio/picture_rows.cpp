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

template <int kCount>
void WholeColumnsToBgr(std::uint8_t* row, const std::uint8_t* const* red, const std::uint8_t* const* green,
                       const std::uint8_t* const* blue, std::size_t columns) {
  const FixedPlanes<kCount> r(red), g(green), b(blue);
  constexpr int kShift = 8 - kCount;
  for (std::size_t c = 0; c < columns; ++c) {
    const std::uint64_t rv = r.Gather(c) << kShift, gv = g.Gather(c) << kShift, bv = b.Gather(c) << kShift;
    std::uint8_t bgr[24];
    for (int i = 0; i < 8; ++i) {
      bgr[3 * i] = static_cast<std::uint8_t>(bv >> (8 * i));
      bgr[3 * i + 1] = static_cast<std::uint8_t>(gv >> (8 * i));
      bgr[3 * i + 2] = static_cast<std::uint8_t>(rv >> (8 * i));
    }
    std::memcpy(row + 24 * c, bgr, 24);
  }
}

#if defined(__x86_64__)
// The same with the interleaving of the three channels' eight bytes done by
// byte shuffles: blue's and green's bytes in one register, red's in another.
template <int kCount>
__attribute__((target("ssse3"))) void WholeColumnsToBgrSsse3(std::uint8_t* row, const std::uint8_t* const* red,
                                                             const std::uint8_t* const* green,
                                                             const std::uint8_t* const* blue, std::size_t columns) {
  const FixedPlanes<kCount> r(red), g(green), b(blue);
  constexpr int kShift = 8 - kCount;
  const __m128i fromBlueGreen = _mm_setr_epi8(0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5);
  const __m128i fromRed = _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
  const __m128i restFromBlueGreen = _mm_setr_epi8(13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i restFromRed = _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1);
  for (std::size_t c = 0; c < columns; ++c) {
    const std::uint64_t rv = r.Gather(c) << kShift, gv = g.Gather(c) << kShift, bv = b.Gather(c) << kShift;
    const __m128i blueGreen = _mm_set_epi64x(static_cast<long long>(gv), static_cast<long long>(bv));
    const __m128i reds = _mm_cvtsi64_si128(static_cast<long long>(rv));
    __m128i* to = reinterpret_cast<__m128i*>(row + 24 * c);
    _mm_storeu_si128(to, _mm_or_si128(_mm_shuffle_epi8(blueGreen, fromBlueGreen), _mm_shuffle_epi8(reds, fromRed)));
    _mm_storel_epi64(to + 1,
                     _mm_or_si128(_mm_shuffle_epi8(blueGreen, restFromBlueGreen), _mm_shuffle_epi8(reds, restFromRed)));
  }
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

// kReversed[b] is b with its bits in the opposite order.
constexpr std::array<std::uint8_t, 256> MakeReversed() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    for (unsigned i = 0; i < 8; ++i) {
      if ((b >> i) & 1u) table[b] = static_cast<std::uint8_t>(table[b] | (0x80u >> i));
    }
  }
  return table;
}
constexpr std::array<std::uint8_t, 256> kReversed = MakeReversed();

}  // namespace

void ColoursToPlanesSse2(const std::uint32_t* colours, int width, std::uint8_t* const* planeRows, int count) {
  // Sixteen pixels a step: a channel's sixteen bytes side by side, then for
  // each plane the bit of every byte in one move mask (pixel k in bit k),
  // whose two bytes, their bits reversed, are the plane's two bytes (the
  // leftmost pixel in the top bit).
  const std::size_t blocks = width > 0 ? static_cast<std::size_t>(width) / 16 : 0;
  const __m128i low = _mm_set1_epi32(0xFF);
  for (std::size_t b = 0; b < blocks; ++b) {
    const __m128i* in = reinterpret_cast<const __m128i*>(colours + 16 * b);
    const __m128i c0 = _mm_loadu_si128(in), c1 = _mm_loadu_si128(in + 1);
    const __m128i c2 = _mm_loadu_si128(in + 2), c3 = _mm_loadu_si128(in + 3);
    for (int channel = 0; channel < 3; ++channel) {
      const __m128i by = _mm_cvtsi32_si128(8 * channel);
      const __m128i bytes = _mm_packus_epi16(
          _mm_packs_epi32(_mm_and_si128(_mm_srl_epi32(c0, by), low), _mm_and_si128(_mm_srl_epi32(c1, by), low)),
          _mm_packs_epi32(_mm_and_si128(_mm_srl_epi32(c2, by), low), _mm_and_si128(_mm_srl_epi32(c3, by), low)));
      for (int p = 0; p < count; ++p) {
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_sll_epi16(bytes, _mm_cvtsi32_si128(7 - p))));
        std::uint8_t* plane = planeRows[channel * count + p] + 2 * b;
        plane[0] = kReversed[mask & 0xFF];
        plane[1] = kReversed[mask >> 8];
      }
    }
  }
  if (static_cast<std::size_t>(width) == 16 * blocks) return;
  std::uint8_t* rest[3 * 8];
  for (int i = 0; i < 3 * count; ++i) rest[i] = planeRows[i] + 2 * blocks;
  ColoursToPlanes(colours + 16 * blocks, width - static_cast<int>(16 * blocks), rest, count);
}

#endif
