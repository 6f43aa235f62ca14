#include "resio/ham_rows.h"

#include <algorithm>
#include <cstring>

#include "resio/picture_rows.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

void WalkHam(const HamSteps& steps, const std::uint8_t* values, int width, int rows, std::uint32_t* colours) {
  const std::size_t count = width > 0 ? static_cast<std::size_t>(width) : 0;
  std::uint32_t first = steps.start, second = steps.start;
  if (rows == 2) {
    for (std::size_t x = 0; x < count; ++x) {
      const unsigned a = values[x], b = values[count + x];
      first = (first & steps.keep[a]) | steps.set[a];
      second = (second & steps.keep[b]) | steps.set[b];
      colours[x] = first;
      colours[count + x] = second;
    }
    return;
  }
  for (int r = 0; r < rows; ++r, values += count, colours += count) {
    first = steps.start;
    for (std::size_t x = 0; x < count; ++x) {
      first = (first & steps.keep[values[x]]) | steps.set[values[x]];
      colours[x] = first;
    }
  }
}

namespace {

using ColoursIntoPlanes = void (*)(const std::uint32_t* colours, int width, std::uint8_t* const* planeRows, int count);

// The rows through values and colours: two rows are walked together, as
// the walk along a row is one chain of steps and two chains keep the
// processor busier.
template <ColoursIntoPlanes kIntoPlanes>
void HamRowsByWalk(const HamSteps& steps, const std::uint8_t* const (*fileRows)[8], int rows, int width,
                   std::uint8_t* const (*channelRows)[kPlaneSlots], HamScratch& scratch) {
  if (width <= 0 || rows <= 0) return;
  const auto n = static_cast<std::size_t>(width);
  if (scratch.values.size() < 2 * n) scratch.values.resize(2 * n);
  if (scratch.colours.size() < 2 * n) scratch.colours.resize(2 * n);
  for (int r = 0; r < rows; ++r) PlanesToIndexRow(scratch.values.data() + r * n, fileRows[r], steps.depth, width, 8);
  WalkHam(steps, scratch.values.data(), width, rows, scratch.colours.data());
  for (int r = 0; r < rows; ++r) kIntoPlanes(scratch.colours.data() + r * n, width, channelRows[r], steps.depth - 2);
}

}  // namespace

void HamRowsPlain(const HamSteps& steps, const std::uint8_t* const (*fileRows)[8], int rows, int width,
                  std::uint8_t* const (*channelRows)[kPlaneSlots], HamScratch& scratch) {
  HamRowsByWalk<ColoursToPlanes>(steps, fileRows, rows, width, channelRows, scratch);
}

#if defined(__x86_64__)

void HamRowsSse2(const HamSteps& steps, const std::uint8_t* const (*fileRows)[8], int rows, int width,
                 std::uint8_t* const (*channelRows)[kPlaneSlots], HamScratch& scratch) {
  HamRowsByWalk<ColoursToPlanesSse2>(steps, fileRows, rows, width, channelRows, scratch);
}

namespace {

// The vector form works on bytes, one pixel each, 32 pixels of two rows a
// step, as two registers of sixteen pixels of each row (the first row in
// the low half of a register, the second in the high one): a channel's
// value is kept in the top bits of its byte (as the planes are made from
// the top bit down), and a pixel that sets the channel is marked. Each
// byte then takes the value of the nearest marked byte up to it: the walk
// of the plain form as a fill along each half, by the largest position of
// a mark up to each byte (steps of 1, 2, 4 and 8 bytes), and from the
// sixteen pixels before where a half has no mark yet.

// Each channel's palette entries (values below 1 << (depth - 2)) and the
// colour before a row, in the top bits of a byte.
struct HamEntries {
  std::uint8_t entries[3][64];
  std::uint8_t start[3];
};

HamEntries EntriesOf(const HamSteps& steps) {
  const int data = steps.depth - 2;
  HamEntries made{};
  for (unsigned value = 0; value < (1u << data); ++value) {
    for (int channel = 0; channel < 3; ++channel) {
      made.entries[channel][value] = static_cast<std::uint8_t>((steps.set[value] >> (8 * channel)) << (8 - data));
    }
  }
  for (int channel = 0; channel < 3; ++channel) {
    made.start[channel] = static_cast<std::uint8_t>((steps.start >> (8 * channel)) << (8 - data));
  }
  return made;
}

// The plane rows of the two rows a step reads and writes.
template <int kDepth>
struct HamStepRows {
  static constexpr int kChannelPlanes = 3 * (kDepth - 2);
  const std::uint8_t* file[2][kDepth];
  std::uint8_t* channels[2][kChannelPlanes];
};

std::uint32_t FourBytes(const std::uint8_t* at) {
  std::uint32_t four;
  std::memcpy(&four, at, 4);
  return four;
}

// A channel's palette entries of the data bits (below 64) by byte
// shuffles of 16 entries, chosen by data bits 4 and 5.
template <int kData>
__attribute__((target("avx2"))) inline __m256i EntryValues(const __m256i* tables, __m256i data) {
  const __m256i first = _mm256_shuffle_epi8(tables[0], data);
  if constexpr (kData <= 4) {
    return first;
  } else {
    // A 16-bit shift moves bit 4 (and bit 5) of each byte to its top bit,
    // which is all a blend reads.
    const __m256i bit4 = _mm256_slli_epi16(data, 3);
    const __m256i low = _mm256_blendv_epi8(first, _mm256_shuffle_epi8(tables[1], data), bit4);
    if constexpr (kData == 5) {
      return low;
    } else {
      const __m256i high =
          _mm256_blendv_epi8(_mm256_shuffle_epi8(tables[2], data), _mm256_shuffle_epi8(tables[3], data), bit4);
      return _mm256_blendv_epi8(low, high, _mm256_slli_epi16(data, 2));
    }
  }
}

// One channel of sixteen pixels of both rows from their `values`: each byte
// gets the value of the nearest pixel up to it that sets the channel, or
// `carry` (the last byte of the half of the pixels before, in every byte of
// that half), which it becomes these pixels' last byte.
template <int kData>
__attribute__((target("avx2"))) inline __m256i FillChannel(__m256i values, const __m256i* tables, char sets,
                                                           __m256i& carry) {
  const __m256i control = _mm256_and_si256(values, _mm256_set1_epi8(static_cast<char>(3 << kData)));
  const __m256i entry = _mm256_cmpeq_epi8(control, _mm256_setzero_si256());
  const __m256i marks = _mm256_or_si256(entry, _mm256_cmpeq_epi8(control, _mm256_set1_epi8(sets)));
  const __m256i data = _mm256_and_si256(values, _mm256_set1_epi8(static_cast<char>((1 << kData) - 1)));
  // The data bits at the top of each byte; the 16-bit shift's carries
  // into the next byte are cleared.
  const __m256i top =
      _mm256_and_si256(_mm256_slli_epi16(values, 8 - kData), _mm256_set1_epi8(static_cast<char>(0xFF << (8 - kData))));
  const __m256i set = _mm256_blendv_epi8(top, EntryValues<kData>(tables, data), entry);
  // A marked byte's tag is its position in the half with the top bit set;
  // the largest tag up to a byte is the nearest mark's, or zero.
  const __m256i positions =
      _mm256_setr_epi8(-128, -127, -126, -125, -124, -123, -122, -121, -120, -119, -118, -117, -116, -115, -114, -113,
                       -128, -127, -126, -125, -124, -123, -122, -121, -120, -119, -118, -117, -116, -115, -114, -113);
  __m256i tags = _mm256_and_si256(marks, positions);
  tags = _mm256_max_epu8(tags, _mm256_slli_si256(tags, 1));
  tags = _mm256_max_epu8(tags, _mm256_slli_si256(tags, 2));
  tags = _mm256_max_epu8(tags, _mm256_slli_si256(tags, 4));
  tags = _mm256_max_epu8(tags, _mm256_slli_si256(tags, 8));
  // The top bit cleared, a tag is the position to fetch from; a byte
  // without a mark up to it fetches zero and takes the carry.
  const __m256i fetched = _mm256_shuffle_epi8(set, _mm256_xor_si256(tags, _mm256_set1_epi8(-128)));
  const __m256i filled = _mm256_blendv_epi8(carry, fetched, tags);
  carry = _mm256_shuffle_epi8(filled, _mm256_set1_epi8(15));
  return filled;
}

// One step of 32 pixels of both rows: their planes' four bytes at `at`.
// With kPart, the pixels outside `inside` (bytes of zero; the first
// sixteen pixels of each row, then the next) get zero values.
template <int kDepth, bool kPart>
__attribute__((target("avx2"))) inline void HamStepAvx2(const __m256i (&tables)[3][4], __m256i (&carry)[3],
                                                        const HamStepRows<kDepth>& rows, std::size_t at,
                                                        const __m256i (&inside)[2]) {
  constexpr int kData = kDepth - 2;
  // Each plane's four bytes of each row spread over the bytes of their
  // pixels, each kept to its pixel's bit: the first two bytes, then the
  // other two.
  const __m256i spreadFirst =
      _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1);
  const __m256i spreadSecond = _mm256_add_epi8(spreadFirst, _mm256_set1_epi8(2));
  const __m256i pixelBits = _mm256_set1_epi64x(0x0102040810204080);
  __m256i values[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
  for (int p = 0; p < kDepth; ++p) {
    const __m256i both = _mm256_blend_epi32(_mm256_set1_epi32(static_cast<int>(FourBytes(rows.file[0][p] + at))),
                                            _mm256_set1_epi32(static_cast<int>(FourBytes(rows.file[1][p] + at))), 0xF0);
    const __m256i bit = _mm256_set1_epi8(static_cast<char>(1 << p));
    const __m256i first = _mm256_and_si256(_mm256_shuffle_epi8(both, spreadFirst), pixelBits);
    const __m256i second = _mm256_and_si256(_mm256_shuffle_epi8(both, spreadSecond), pixelBits);
    values[0] = _mm256_or_si256(values[0], _mm256_and_si256(_mm256_cmpeq_epi8(first, pixelBits), bit));
    values[1] = _mm256_or_si256(values[1], _mm256_and_si256(_mm256_cmpeq_epi8(second, pixelBits), bit));
  }
  // Each eight bytes in the opposite order, so that the move mask of the
  // top bits has the leftmost pixel of each byte of a plane in that byte's
  // top bit.
  const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                           15, 14, 13, 12, 11, 10, 9, 8);
  // The control bits that set red, green and blue.
  constexpr char kSets[3] = {static_cast<char>(2 << kData), static_cast<char>(3 << kData),
                             static_cast<char>(1 << kData)};
  for (int channel = 0; channel < 3; ++channel) {
    __m256i first = FillChannel<kData>(values[0], tables[channel], kSets[channel], carry[channel]);
    __m256i second = FillChannel<kData>(values[1], tables[channel], kSets[channel], carry[channel]);
    if constexpr (kPart) {
      first = _mm256_and_si256(first, inside[0]);
      second = _mm256_and_si256(second, inside[1]);
    }
    first = _mm256_shuffle_epi8(first, reverse);
    second = _mm256_shuffle_epi8(second, reverse);
    // Each row's 32 pixels in one register, the top plane first.
    __m256i upper = _mm256_permute2x128_si256(first, second, 0x20);
    __m256i lower = _mm256_permute2x128_si256(first, second, 0x31);
    for (int p = kData - 1; p >= 0; --p) {
      const auto upperMask = static_cast<std::uint32_t>(_mm256_movemask_epi8(upper));
      const auto lowerMask = static_cast<std::uint32_t>(_mm256_movemask_epi8(lower));
      std::memcpy(rows.channels[0][channel * kData + p] + at, &upperMask, 4);
      std::memcpy(rows.channels[1][channel * kData + p] + at, &lowerMask, 4);
      upper = _mm256_add_epi8(upper, upper);
      lower = _mm256_add_epi8(lower, lower);
    }
  }
}

// Two rows; a single row is read and written as both.
template <int kDepth>
__attribute__((target("avx2"))) void HamRowPairAvx2(const HamEntries& entries, const HamStepRows<kDepth>& given,
                                                    std::size_t width) {
  constexpr int kData = kDepth - 2;
  constexpr int kTables = ((1 << kData) + 15) / 16;
  // A copy the stores into the planes cannot change.
  const HamStepRows<kDepth> rows = given;
  __m256i tables[3][4];
  __m256i carry[3];
  for (int channel = 0; channel < 3; ++channel) {
    for (int t = 0; t < 4; ++t) {
      tables[channel][t] = t < kTables ? _mm256_broadcastsi128_si256(_mm_loadu_si128(
                                             reinterpret_cast<const __m128i*>(entries.entries[channel] + 16 * t)))
                                       : _mm256_setzero_si256();
    }
    carry[channel] = _mm256_set1_epi8(static_cast<char>(entries.start[channel]));
  }
  const std::size_t steps = width / 32;
  const __m256i everywhere[2] = {_mm256_set1_epi8(-1), _mm256_set1_epi8(-1)};
  for (std::size_t k = 0; k < steps; ++k) HamStepAvx2<kDepth, false>(tables, carry, rows, 4 * k, everywhere);
  const std::size_t rest = width % 32;
  if (rest == 0) return;
  // The last pixels through copies of their bytes, so that nothing past the
  // rows' used bytes is read or written.
  const std::size_t bytes = (rest + 7) / 8;
  std::uint8_t fileBytes[2][kDepth][4] = {};
  std::uint8_t channelBytes[2][HamStepRows<kDepth>::kChannelPlanes][4];
  HamStepRows<kDepth> tail;
  for (int r = 0; r < 2; ++r) {
    for (int p = 0; p < kDepth; ++p) {
      std::memcpy(fileBytes[r][p], rows.file[r][p] + 4 * steps, bytes);
      tail.file[r][p] = fileBytes[r][p];
    }
    for (int i = 0; i < HamStepRows<kDepth>::kChannelPlanes; ++i) tail.channels[r][i] = channelBytes[r][i];
  }
  alignas(32) std::uint8_t insideBytes[2][32] = {};
  for (std::size_t x = 0; x < rest; ++x) insideBytes[x / 16][x % 16] = insideBytes[x / 16][16 + x % 16] = 0xFF;
  const __m256i inside[2] = {_mm256_load_si256(reinterpret_cast<const __m256i*>(insideBytes[0])),
                             _mm256_load_si256(reinterpret_cast<const __m256i*>(insideBytes[1]))};
  HamStepAvx2<kDepth, true>(tables, carry, tail, 0, inside);
  for (int r = 0; r < 2; ++r) {
    for (int i = 0; i < HamStepRows<kDepth>::kChannelPlanes; ++i) {
      std::memcpy(rows.channels[r][i] + 4 * steps, channelBytes[r][i], bytes);
    }
  }
}

template <int kDepth>
void HamRowsOfDepthAvx2(const HamSteps& steps, const std::uint8_t* const (*fileRows)[8], int rows, std::size_t width,
                        std::uint8_t* const (*channelRows)[kPlaneSlots]) {
  HamStepRows<kDepth> pair;
  for (int r = 0; r < 2; ++r) {
    const int from = rows == 2 ? r : 0;
    std::copy_n(fileRows[from], kDepth, pair.file[r]);
    std::copy_n(channelRows[from], HamStepRows<kDepth>::kChannelPlanes, pair.channels[r]);
  }
  HamRowPairAvx2<kDepth>(EntriesOf(steps), pair, width);
}

}  // namespace

void HamRowsAvx2(const HamSteps& steps, const std::uint8_t* const (*fileRows)[8], int rows, int width,
                 std::uint8_t* const (*channelRows)[kPlaneSlots], HamScratch& scratch) {
  if (width <= 0) return;
  const auto n = static_cast<std::size_t>(width);
  switch (steps.depth) {
    case 3: return HamRowsOfDepthAvx2<3>(steps, fileRows, rows, n, channelRows);
    case 4: return HamRowsOfDepthAvx2<4>(steps, fileRows, rows, n, channelRows);
    case 5: return HamRowsOfDepthAvx2<5>(steps, fileRows, rows, n, channelRows);
    case 6: return HamRowsOfDepthAvx2<6>(steps, fileRows, rows, n, channelRows);
    case 7: return HamRowsOfDepthAvx2<7>(steps, fileRows, rows, n, channelRows);
    case 8: return HamRowsOfDepthAvx2<8>(steps, fileRows, rows, n, channelRows);
    default: return HamRowsPlain(steps, fileRows, rows, width, channelRows, scratch);
  }
}

#endif
