// The list of the readers' vector forms: the levels a processor runs and
// the one VORK_SIMD leaves in use. The forms themselves are held to the
// plain ones beside their readers' tests.
#include "resio/reader_kernels.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(ReaderKernels, VorkSimdNamesALevel) {
  struct Case {
    const char* value;
    VectorLevel level;
  };
  const Case cases[] = {
      {nullptr, VectorLevel::kSsse3},  // unset: the level given for it
      {"", VectorLevel::kSsse3},
      {"plain", VectorLevel::kPlain},
      {"sse2", VectorLevel::kSse2},
      {"ssse3", VectorLevel::kSsse3},
      {"avx2", VectorLevel::kAvx2},
      // Names outside the list turn the vector forms off.
      {"avx512", VectorLevel::kPlain},
      {"AVX2", VectorLevel::kPlain},
      {"none", VectorLevel::kPlain},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VectorLevelNamed(c.value, VectorLevel::kSsse3), c.level) << (c.value ? c.value : "unset");
  }
}

TEST(ReaderKernels, EveryLevelHasEveryKernelAndThePlainOneComesFirst) {
  const std::vector<ReaderKernels>& levels = RunnableReaderKernels();
  ASSERT_FALSE(levels.empty());
  EXPECT_EQ(levels.front().level, VectorLevel::kPlain);
  EXPECT_STREQ(levels.front().name, "plain");
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const ReaderKernels& level = levels[i];
    SCOPED_TRACE(level.name);
    if (i > 0) {
      EXPECT_LT(levels[i - 1].level, level.level);
    }
    EXPECT_TRUE(level.decodePcxRuns && level.spreadTwoBits && level.decodeBmpRle8 && level.dropFourthByte &&
                level.sixteenBitFields && level.bgrToOpaqueColours);
  }
#if defined(__x86_64__)
  // Every x86-64 processor has SSE2.
  ASSERT_GE(levels.size(), 2u);
  EXPECT_EQ(levels[1].level, VectorLevel::kSse2);
#endif
}

// The test command runs the picture tests once with VORK_SIMD unset and
// once with VORK_SIMD=plain: each time the level in use is the highest the
// processor runs at or below the one named.
TEST(ReaderKernels, TheLevelInUseIsTheHighestAtOrBelowVorkSimd) {
  const VectorLevel highest = VectorLevelNamed(std::getenv("VORK_SIMD"), VectorLevel::kAvx2);
  const ReaderKernels* expected = nullptr;
  for (const ReaderKernels& level : RunnableReaderKernels()) {
    if (level.level <= highest) expected = &level;
  }
  ASSERT_NE(expected, nullptr);
  EXPECT_STREQ(ReaderKernelsInUse().name, expected->name);
  const char* value = std::getenv("VORK_SIMD");
  if (value && std::string(value) == "plain") {
    EXPECT_EQ(ReaderKernelsInUse().level, VectorLevel::kPlain);
  }
}

}  // namespace
