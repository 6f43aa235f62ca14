#include "resio/picture_rows.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "resio/processor_features.h"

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

namespace {

void PlainIndexRow(std::uint8_t* row, const std::uint8_t* const* planeRows, int count, int width, int bits) {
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

void PlainBgrRow(std::uint8_t* row, const std::uint8_t* const* red, const std::uint8_t* const* green,
                 const std::uint8_t* const* blue, int count, int width) {
  // Each value is below 1 << count, so shifting the eight bytes together
  // never carries into the next one.
  const int shift = 8 - count;
  std::size_t c = 0, x = 0;
  if (ForPlaneCount<ToBgr>(count, row, red, green, blue, static_cast<std::size_t>(width) / 8)) {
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

void PlainColoursToPlanes(const std::uint32_t* colours, int width, std::uint8_t* const* planeRows, int count) {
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

// Processors with GFNI and AVX-512 (byte permutes included) transpose 64
// pixels at a time: one affine instruction turns the eight plane bytes of a
// column into the column's eight pixel values, and back.
#define VORK_GFNI_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi,gfni")))

// GCC 12 warns about the undefined vectors its own intrinsics start from.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Byte c * 8 + b of a block of plane bytes (qword s = eight columns of the
// plane in slot s) comes from byte (7 - b) * 8 + c: each qword becomes one
// column, slot s in its byte 7 - s, the order the affine instruction reads
// the rows of its matrix in.
constexpr std::array<std::uint8_t, 64> MakeSlotsToColumns() {
  std::array<std::uint8_t, 64> order{};
  for (unsigned c = 0; c < 8; ++c) {
    for (unsigned b = 0; b < 8; ++b) order[c * 8 + b] = static_cast<std::uint8_t>((7 - b) * 8 + c);
  }
  return order;
}
constexpr std::array<std::uint8_t, 64> kSlotsToColumns = MakeSlotsToColumns();

// The reverse for the plane rows out of pixels: byte p * 8 + c from byte
// c * 8 + p.
constexpr std::array<std::uint8_t, 64> MakeColumnsToPlanes() {
  std::array<std::uint8_t, 64> order{};
  for (unsigned p = 0; p < 8; ++p) {
    for (unsigned c = 0; c < 8; ++c) order[p * 8 + c] = static_cast<std::uint8_t>(c * 8 + p);
  }
  return order;
}
constexpr std::array<std::uint8_t, 64> kColumnsToPlanes = MakeColumnsToPlanes();

// The affine instruction sets bit i of result byte j to the parity of row
// 7 - i of the matrix (a qword) and byte j. Byte j = 0x80 >> j picks the bit
// of pixel j from every row: the rows' bits of one pixel. Byte j = 1 << j
// picks bit j of every row: a plane's byte of eight pixels.
constexpr std::uint64_t kPickPixels = 0x0102040810204080u;
constexpr std::uint64_t kPickPlanes = 0x8040201008040201u;

// Blue, green, red of 64 pixels from their three channel vectors: output
// vector o, byte t is byte (64 o + t) of the row, pixel (64 o + t) / 3.
// Blue and green come from a two-table permute (green the second table),
// red from a masked one.
struct BgrInterleave {
  std::array<std::array<std::uint8_t, 64>, 3> blueGreen{};
  std::array<std::array<std::uint8_t, 64>, 3> red{};
  std::array<std::uint64_t, 3> redMask{};
};
constexpr BgrInterleave MakeBgrInterleave() {
  BgrInterleave table{};
  for (unsigned o = 0; o < 3; ++o) {
    for (unsigned t = 0; t < 64; ++t) {
      const unsigned at = 64 * o + t;
      const auto pixel = static_cast<std::uint8_t>(at / 3);
      switch (at % 3) {
        case 0: table.blueGreen[o][t] = pixel; break;
        case 1: table.blueGreen[o][t] = static_cast<std::uint8_t>(64 + pixel); break;
        default:
          table.red[o][t] = pixel;
          table.redMask[o] |= std::uint64_t{1} << t;
          break;
      }
    }
  }
  return table;
}
constexpr BgrInterleave kBgrInterleave = MakeBgrInterleave();

VORK_GFNI_TARGET inline __m512i LoadTable(const std::array<std::uint8_t, 64>& table) {
  return _mm512_loadu_si512(table.data());
}

// Eight columns from `column` on of `kCount` plane rows, plane p in slot
// kFirst + p, the other slots zero.
template <int kCount, int kFirst>
VORK_GFNI_TARGET inline __m512i LoadPlaneSlots(const std::uint8_t* const* rows, std::size_t column) {
  __m128i pairs[4];
  for (int pair = 0; pair < 4; ++pair) {
    const int low = 2 * pair - kFirst;
    const int high = low + 1;
    __m128i v = _mm_setzero_si128();
    if (low >= 0 && low < kCount) v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[low] + column));
    if (high >= 0 && high < kCount) {
      v = _mm_unpacklo_epi64(v, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[high] + column)));
    }
    pairs[pair] = v;
  }
  const __m256i lower = _mm256_inserti128_si256(_mm256_zextsi128_si256(pairs[0]), pairs[1], 1);
  const __m256i upper = _mm256_inserti128_si256(_mm256_zextsi128_si256(pairs[2]), pairs[3], 1);
  return _mm512_inserti64x4(_mm512_zextsi256_si512(lower), upper, 1);
}

// The 64 pixel values of a block of plane slots: bit i of each from slot i.
VORK_GFNI_TARGET inline __m512i SlotsToValues(__m512i slots) {
  const __m512i columns = _mm512_permutexvar_epi8(LoadTable(kSlotsToColumns), slots);
  return _mm512_gf2p8affine_epi64_epi8(_mm512_set1_epi64(static_cast<long long>(kPickPixels)), columns, 0);
}

template <int kCount>
VORK_GFNI_TARGET void GfniBlocksToBytes(std::uint8_t* row, const std::uint8_t* const* planeRows, std::size_t blocks) {
  for (std::size_t k = 0; k < blocks; ++k) {
    const __m512i values = SlotsToValues(LoadPlaneSlots<kCount, 0>(planeRows, 8 * k));
    _mm512_storeu_si512(row + 64 * k, values);
  }
}

// Only the low four planes make a 4-bit pixel; pairs of values are joined
// as 16 x left + right.
template <int kCount>
VORK_GFNI_TARGET void GfniBlocksToNibbles(std::uint8_t* row, const std::uint8_t* const* planeRows, std::size_t blocks) {
  constexpr int kUsed = kCount < 4 ? kCount : 4;
  const __m512i weights = _mm512_set1_epi16(0x0110);
  for (std::size_t k = 0; k < blocks; ++k) {
    const __m512i values = SlotsToValues(LoadPlaneSlots<kUsed, 0>(planeRows, 8 * k));
    const __m512i pairs = _mm512_maddubs_epi16(values, weights);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 32 * k), _mm512_cvtepi16_epi8(pairs));
  }
}

// The channel values shifted left by 8 - kCount come from placing plane p
// in slot 8 - kCount + p.
template <int kCount>
VORK_GFNI_TARGET void GfniBlocksToBgr(std::uint8_t* row, const std::uint8_t* const* red,
                                      const std::uint8_t* const* green, const std::uint8_t* const* blue,
                                      std::size_t blocks) {
  constexpr int kFirst = 8 - kCount;
  for (std::size_t k = 0; k < blocks; ++k) {
    const __m512i r = SlotsToValues(LoadPlaneSlots<kCount, kFirst>(red, 8 * k));
    const __m512i g = SlotsToValues(LoadPlaneSlots<kCount, kFirst>(green, 8 * k));
    const __m512i b = SlotsToValues(LoadPlaneSlots<kCount, kFirst>(blue, 8 * k));
    for (int o = 0; o < 3; ++o) {
      __m512i out = _mm512_permutex2var_epi8(b, LoadTable(kBgrInterleave.blueGreen[o]), g);
      out = _mm512_mask_permutexvar_epi8(out, kBgrInterleave.redMask[o], LoadTable(kBgrInterleave.red[o]), r);
      _mm512_storeu_si512(row + 192 * k + 64 * o, out);
    }
  }
}

// The red, green and blue bytes of 64 colours (four vectors of 16): a
// two-table permute puts red of 32 pixels in the low half and green in the
// high half (or blue in the low half), and the halves are joined.
constexpr std::array<std::uint8_t, 64> MakeColourBytes(unsigned low, unsigned high) {
  std::array<std::uint8_t, 64> order{};
  for (unsigned t = 0; t < 64; ++t) order[t] = static_cast<std::uint8_t>(t < 32 ? 4 * t + low : 4 * (t - 32) + high);
  return order;
}
constexpr std::array<std::uint8_t, 64> kRedAndGreen = MakeColourBytes(0, 1);
constexpr std::array<std::uint8_t, 64> kBlue = MakeColourBytes(2, 2);

// The `count` plane bytes of eight columns from 64 values.
VORK_GFNI_TARGET inline void StoreValuesAsPlanes(__m512i values, std::uint8_t* const* planeRows, int count,
                                                 std::size_t column) {
  const __m512i pick = _mm512_set1_epi64(static_cast<long long>(kPickPlanes));
  const __m512i columns = _mm512_gf2p8affine_epi64_epi8(pick, values, 0);
  const __m512i planes = _mm512_permutexvar_epi8(LoadTable(kColumnsToPlanes), columns);
  const __m128i pairs[4] = {_mm512_castsi512_si128(planes), _mm512_extracti32x4_epi32(planes, 1),
                            _mm512_extracti32x4_epi32(planes, 2), _mm512_extracti32x4_epi32(planes, 3)};
  for (int p = 0; p < count; ++p) {
    if (p % 2) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(planeRows[p] + column),
                       _mm_unpackhi_epi64(pairs[p / 2], pairs[p / 2]));
    } else {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(planeRows[p] + column), pairs[p / 2]);
    }
  }
}

VORK_GFNI_TARGET void GfniBlocksToPlanes(const std::uint32_t* colours, std::uint8_t* const* planeRows, int count,
                                         std::size_t blocks) {
  for (std::size_t k = 0; k < blocks; ++k) {
    const std::uint32_t* from = colours + 64 * k;
    const __m512i c0 = _mm512_loadu_si512(from), c1 = _mm512_loadu_si512(from + 16);
    const __m512i c2 = _mm512_loadu_si512(from + 32), c3 = _mm512_loadu_si512(from + 48);
    const __m512i redGreenLow = _mm512_permutex2var_epi8(c0, LoadTable(kRedAndGreen), c1);
    const __m512i redGreenHigh = _mm512_permutex2var_epi8(c2, LoadTable(kRedAndGreen), c3);
    const __m512i blueLow = _mm512_permutex2var_epi8(c0, LoadTable(kBlue), c1);
    const __m512i blueHigh = _mm512_permutex2var_epi8(c2, LoadTable(kBlue), c3);
    StoreValuesAsPlanes(_mm512_shuffle_i64x2(redGreenLow, redGreenHigh, 0x44), planeRows, count, 8 * k);
    StoreValuesAsPlanes(_mm512_shuffle_i64x2(redGreenLow, redGreenHigh, 0xEE), planeRows + count, count, 8 * k);
    StoreValuesAsPlanes(_mm512_shuffle_i64x2(blueLow, blueHigh, 0x44), planeRows + 2 * count, count, 8 * k);
  }
}

template <int kCount>
struct GfniToBytes {
  static void Run(std::uint8_t* row, const std::uint8_t* const* planeRows, std::size_t blocks) {
    GfniBlocksToBytes<kCount>(row, planeRows, blocks);
  }
};
template <int kCount>
struct GfniToNibbles {
  static void Run(std::uint8_t* row, const std::uint8_t* const* planeRows, std::size_t blocks) {
    GfniBlocksToNibbles<kCount>(row, planeRows, blocks);
  }
};
template <int kCount>
struct GfniToBgr {
  static void Run(std::uint8_t* row, const std::uint8_t* const* red, const std::uint8_t* const* green,
                  const std::uint8_t* const* blue, std::size_t blocks) {
    GfniBlocksToBgr<kCount>(row, red, green, blue, blocks);
  }
};

// Plane rows `skip` bytes on.
struct PlaneRowsFrom {
  const std::uint8_t* rows[8];
  PlaneRowsFrom(const std::uint8_t* const* planeRows, int count, std::size_t skip) {
    for (int p = 0; p < count; ++p) rows[p] = planeRows[p] + skip;
  }
};

// The whole blocks of 64 pixels here, the rest by the plain transposes.
void GfniIndexRow(std::uint8_t* row, const std::uint8_t* const* planeRows, int count, int width, int bits) {
  const std::size_t blocks = width > 0 ? static_cast<std::size_t>(width) / 64 : 0;
  const bool done = blocks > 0 && ((bits == 8 && ForPlaneCount<GfniToBytes>(count, row, planeRows, blocks)) ||
                                   (bits == 4 && ForPlaneCount<GfniToNibbles>(count, row, planeRows, blocks)));
  if (!done) return PlainIndexRow(row, planeRows, count, width, bits);
  const int rest = width - static_cast<int>(64 * blocks);
  if (rest == 0) return;
  const PlaneRowsFrom from(planeRows, count, 8 * blocks);
  PlainIndexRow(row + 8 * blocks * static_cast<std::size_t>(bits), from.rows, count, rest, bits);
}

void GfniBgrRow(std::uint8_t* row, const std::uint8_t* const* red, const std::uint8_t* const* green,
                const std::uint8_t* const* blue, int count, int width) {
  const std::size_t blocks = width > 0 ? static_cast<std::size_t>(width) / 64 : 0;
  if (blocks == 0 || !ForPlaneCount<GfniToBgr>(count, row, red, green, blue, blocks)) {
    return PlainBgrRow(row, red, green, blue, count, width);
  }
  const int rest = width - static_cast<int>(64 * blocks);
  if (rest == 0) return;
  const PlaneRowsFrom r(red, count, 8 * blocks), g(green, count, 8 * blocks), b(blue, count, 8 * blocks);
  PlainBgrRow(row + 192 * blocks, r.rows, g.rows, b.rows, count, rest);
}

void GfniColoursToPlanes(const std::uint32_t* colours, int width, std::uint8_t* const* planeRows, int count) {
  const std::size_t blocks = width > 0 && count >= 1 && count <= 8 ? static_cast<std::size_t>(width) / 64 : 0;
  if (blocks > 0) GfniBlocksToPlanes(colours, planeRows, count, blocks);
  const int rest = width - static_cast<int>(64 * blocks);
  if (rest <= 0) return;
  std::uint8_t* from[24];
  for (int p = 0; p < 3 * count && p < 24; ++p) from[p] = planeRows[p] + 8 * blocks;
  PlainColoursToPlanes(colours + 64 * blocks, rest, blocks > 0 ? from : planeRows, count);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif  // __x86_64__

std::vector<PlaneTransposes> MakeRunnableTransposes() {
  std::vector<PlaneTransposes> sets;
  sets.push_back(PlaneTransposes{"plain", PlainIndexRow, PlainBgrRow, PlainColoursToPlanes});
#if defined(__x86_64__)
  if (ProcessorHasAvx512Vbmi() && ProcessorHasGfni())
    sets.push_back(PlaneTransposes{"gfni-avx512", GfniIndexRow, GfniBgrRow, GfniColoursToPlanes});
#endif
  return sets;
}

const PlaneTransposes& Chosen() {
  static const PlaneTransposes chosen = RunnablePlaneTransposes().back();
  return chosen;
}

}  // namespace

const std::vector<PlaneTransposes>& RunnablePlaneTransposes() {
  static const std::vector<PlaneTransposes> sets = MakeRunnableTransposes();
  return sets;
}

void PlanesToIndexRow(std::uint8_t* row, const std::uint8_t* const* planeRows, int count, int width, int bits) {
  Chosen().toIndexRow(row, planeRows, count, width, bits);
}

void PlanesToBgrRow(std::uint8_t* row, const std::uint8_t* const* red, const std::uint8_t* const* green,
                    const std::uint8_t* const* blue, int count, int width) {
  Chosen().toBgrRow(row, red, green, blue, count, width);
}

void ColoursToPlanes(const std::uint32_t* colours, int width, std::uint8_t* const* planeRows, int count) {
  Chosen().coloursToPlanes(colours, width, planeRows, count);
}
