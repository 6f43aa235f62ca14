// The true-colour row conversions of every level this processor runs,
// against pixels converted here one by one, at every width around the
// forms' block sizes, with guard bytes after the row.
#include <gtest/gtest.h>

#include <random>

#include "resio/tests/picture_fixtures.h"
#include "resio/tests/reader_kernel_levels.h"

using namespace picture_test;

namespace {

constexpr std::size_t kGuard = 40;
constexpr std::uint8_t kGuardByte = 0xA5;

struct ConversionCase {
  const char* name;
  TrueColourRowConversion ReaderKernels::*form;
  std::size_t storedBytes;  // a pixel
  void (*expect)(std::uint8_t* bgr, const std::uint8_t* stored);
};

const ConversionCase kCases[] = {
    {"drop the fourth byte", &ReaderKernels::dropFourthByte, 4,
     [](std::uint8_t* bgr, const std::uint8_t* stored) {
       bgr[0] = stored[0];
       bgr[1] = stored[1];
       bgr[2] = stored[2];
     }},
    {"five-bit channels", &ReaderKernels::fiveBitChannels, 2,
     [](std::uint8_t* bgr, const std::uint8_t* stored) {
       bgr[0] = stored[0] & 0x1F;
       bgr[1] = static_cast<std::uint8_t>(((stored[0] >> 5) | (stored[1] << 3)) & 0x1F);
       bgr[2] = (stored[1] >> 2) & 0x1F;
     }},
};

using TrueColourForms = KernelLevelTest;
VORK_AT_EVERY_KERNEL_LEVEL(TrueColourForms);

TEST_P(TrueColourForms, GiveThePixelsOneByOne) {
  std::mt19937 random(55);
  for (const ConversionCase& c : kCases) {
    for (std::size_t width = 0; width <= 100; ++width) {
      SCOPED_TRACE(std::string(c.name) + ", width " + std::to_string(width));
      // The stored pixels start at an odd address, as rows of a file do.
      Bytes stored(1 + width * c.storedBytes);
      for (auto& v : stored) v = static_cast<std::uint8_t>(random());
      Bytes expected(3 * width + kGuard, kGuardByte);
      for (std::size_t x = 0; x < width; ++x) c.expect(&expected[3 * x], &stored[1 + x * c.storedBytes]);
      Bytes row(3 * width + kGuard, kGuardByte);
      (GetParam().*c.form)(row.data(), stored.data() + 1, width);
      ASSERT_EQ(row, expected);
    }
  }
}

}  // namespace
