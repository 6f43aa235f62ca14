#include "resio/reader_kernels.h"

#include <cstdlib>
#include <cstring>

#include "resio/bmp_reader.h"
#include "resio/frame_colours.h"
#include "resio/ham_rows.h"
#include "resio/pcx_decode.h"
#include "resio/picture_rows.h"
#include "resio/true_colour_rows.h"

namespace {

// The list. Each level's forms are the fastest measured with
// bench/picture_load_bench on an AMD EPYC with AVX2 (the load and row fetch
// of a 1920 x 1080 picture, fastest run, ms):
//   kind of picture        plain  sse2  ssse3  avx2
//   PCX, 8 bits             4.14  1.42   -      -    run decoding
//   PCX, 2 bits             2.67  0.54   -      -    spreading
//   BMP, 8-bit runs         1.66   -    0.57    -    short-run stretches
//   BMP, 16 bits, 5-6-5     2.65   -    1.42   0.94  bit fields of any masks
//   BMP, 32 bits            3.08   -    1.01   1.21  the AVX2 form loses:
//   Targa, 32 bits          2.52   -    0.98   1.06  the AVX2 level keeps SSSE3's
//   ILBM HAM, 6 planes     11.3   7.08  4.45   2.01  HAM rows, and planes into
//   ILBM HAM, 8 planes     13.9   8.39  5.65   2.71  BGR rows
//   ILBM, 24 planes         7.73  7.65  4.62   3.04  planes into BGR rows
constexpr ReaderKernels kLevels[] = {
    {VectorLevel::kPlain,
     "plain",
     DecodePcxRunsPlain,
     SpreadTwoBitsPlain,
     DecodeBmpRle8Plain,
     DropFourthBytePlain,
     SixteenBitFieldsPlain,
     SwapRedAndBluePlain,
     {UnfilterSubPlain, UnfilterUpPlain, UnfilterAveragePlain, UnfilterPaethPlain},
     BgrToOpaqueColoursPlain,
     ColoursToPlanes,
     PlanesToBgrRow,
     HamRowsPlain},
#if defined(__x86_64__)
    {VectorLevel::kSse2,
     "sse2",
     DecodePcxRunsSse2,
     SpreadTwoBitsSse2,
     DecodeBmpRle8Plain,
     DropFourthBytePlain,
     SixteenBitFieldsPlain,
     SwapRedAndBluePlain,
     {UnfilterSubSse2, UnfilterUpSse2, UnfilterAverageSse2, UnfilterPaethSse2},
     BgrToOpaqueColoursPlain,
     ColoursToPlanesSse2,
     PlanesToBgrRow,
     HamRowsSse2},
    {VectorLevel::kSsse3,
     "ssse3",
     DecodePcxRunsSse2,
     SpreadTwoBitsSse2,
     DecodeBmpRle8Ssse3,
     DropFourthByteSsse3,
     SixteenBitFieldsSsse3,
     SwapRedAndBlueSsse3,
     {UnfilterSubSse2, UnfilterUpSse2, UnfilterAverageSse2, UnfilterPaethSse2},
     BgrToOpaqueColoursSsse3,
     ColoursToPlanesSse2,
     PlanesToBgrRowSsse3,
     HamRowsSse2},
    {VectorLevel::kAvx2,
     "avx2",
     DecodePcxRunsSse2,
     SpreadTwoBitsSse2,
     DecodeBmpRle8Ssse3,
     DropFourthByteSsse3,
     SixteenBitFieldsAvx2,
     SwapRedAndBlueSsse3,
     {UnfilterSubSse2, UnfilterUpSse2, UnfilterAverageSse2, UnfilterPaethSse2},
     BgrToOpaqueColoursSsse3,
     ColoursToPlanesSse2,
     PlanesToBgrRowAvx2,
     HamRowsAvx2},
#endif
};

// Whether this processor has the instructions of `level` (every x86-64
// processor has SSE2).
bool ProcessorRuns(VectorLevel level) {
  switch (level) {
    case VectorLevel::kPlain: return true;
#if defined(__x86_64__)
    case VectorLevel::kSse2: return true;
    case VectorLevel::kSsse3: return __builtin_cpu_supports("ssse3");
    case VectorLevel::kAvx2: return __builtin_cpu_supports("avx2");
#endif
    default: return false;
  }
}

}  // namespace

VectorLevel VectorLevelNamed(const char* value, VectorLevel unset) {
  if (!value || !*value) return unset;
  constexpr const char* kNames[] = {"plain", "sse2", "ssse3", "avx2"};
  for (int level = 0; level < 4; ++level) {
    if (std::strcmp(value, kNames[level]) == 0) return static_cast<VectorLevel>(level);
  }
  return VectorLevel::kPlain;
}

const std::vector<ReaderKernels>& RunnableReaderKernels() {
  static const std::vector<ReaderKernels> levels = [] {
    std::vector<ReaderKernels> runnable;
    for (const ReaderKernels& level : kLevels) {
      if (ProcessorRuns(level.level)) runnable.push_back(level);
    }
    return runnable;
  }();
  return levels;
}

const ReaderKernels& ReaderKernelsInUse() {
  static const ReaderKernels& inUse = []() -> const ReaderKernels& {
    const VectorLevel highest = VectorLevelNamed(std::getenv("VORK_SIMD"), VectorLevel::kAvx2);
    const std::vector<ReaderKernels>& runnable = RunnableReaderKernels();
    const ReaderKernels* chosen = &runnable.front();
    for (const ReaderKernels& level : runnable) {
      if (level.level <= highest) chosen = &level;
    }
    return *chosen;
  }();
  return inUse;
}
