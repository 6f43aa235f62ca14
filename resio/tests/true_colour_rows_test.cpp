// The true-colour row conversions of every level this processor runs,
// against pixels converted here one by one, at every width around the
// forms' block sizes, with guard bytes after the row.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <vector>

#include "resio/tests/picture_fixtures.h"
#include "resio/tests/reader_kernel_levels.h"
#include "resio/true_colour_rows.h"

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

// Masks of red, green and blue: the usual ones, fields of every width from
// 1 to 16 bits, fields that overlap or are missing, and fields that lie
// above the 16 bits a pixel holds.
struct FieldMasks {
  std::uint32_t red, green, blue;
};

const FieldMasks kSixteenBitMasks[] = {
    {0x7C00, 0x03E0, 0x001F},   {0xF800, 0x07E0, 0x001F},  {0x0F00, 0x00F0, 0x000F}, {0x001F, 0x07E0, 0xF800},
    {0x8000, 0x7F00, 0x00FE},   {0xFFFF, 0x0000, 0x0001},  {0x0FF0, 0xFF00, 0x00FF}, {0x3FF0, 0x01C0, 0x0003},
    {0x10000, 0xF0000, 0x7F80}, {0x1FFFF, 0x0380, 0x0000},
};

// The channels of a stored pixel by their fields, one by one, as the pixel
// fetch reads them.
void FieldsOneByOne(std::uint8_t* bgr, std::uint32_t pixel, const ChannelField (&fields)[3]) {
  for (int c = 0; c < 3; ++c) bgr[c] = FieldValue(fields[c], pixel);
}

// Fields from masks: blue, green, red, and their row conversion.
void SetFields(const FieldMasks& masks, ChannelField (&fields)[3], FieldConversion& conversion) {
  ASSERT_TRUE(SetChannelField(masks.blue, fields[0]));
  ASSERT_TRUE(SetChannelField(masks.green, fields[1]));
  ASSERT_TRUE(SetChannelField(masks.red, fields[2]));
  SetFieldConversion(conversion, fields[0], fields[1], fields[2]);
}

TEST_P(TrueColourForms, GiveSixteenBitFieldsAsThePixelFetchReadsThem) {
  std::mt19937 random(16);
  std::vector<FieldMasks> masks(std::begin(kSixteenBitMasks), std::end(kSixteenBitMasks));
  // And runs of bits at random places and widths.
  for (int i = 0; i < 20; ++i) {
    auto run = [&random] {
      const unsigned width = 1 + random() % 16, at = random() % (17 - width);
      return ((1u << width) - 1) << at;
    };
    masks.push_back({run(), run(), run()});
  }
  ChannelField f[3];
  FieldConversion conversion;
  for (const FieldMasks& m : masks) {
    SetFields(m, f, conversion);
    for (std::size_t width = 0; width <= 70; ++width) {
      SCOPED_TRACE(testing::Message() << std::hex << m.red << " " << m.green << " " << m.blue << std::dec << ", width "
                                      << width);
      Bytes stored(1 + 2 * width);
      for (auto& v : stored) v = static_cast<std::uint8_t>(random());
      Bytes expected(3 * width + kGuard, kGuardByte);
      for (std::size_t x = 0; x < width; ++x)
        FieldsOneByOne(&expected[3 * x], stored[1 + 2 * x] | stored[2 + 2 * x] << 8, f);
      Bytes row(3 * width + kGuard, kGuardByte);
      GetParam().sixteenBitFields(row.data(), stored.data() + 1, width, conversion);
      ASSERT_EQ(row, expected);
    }
  }
}

TEST(TrueColourRows, ThirtyTwoBitFieldsGiveThePixelsAsThePixelFetchReadsThem) {
  const FieldMasks masks[] = {{0xFF0000, 0x00FF00, 0x0000FF},
                              {0x3FF00000, 0x000FFC00, 0x000003FF},
                              {0xF800, 0x07E0, 0x001F},
                              {0xFF000000, 0x00000000, 0x0000FF00},
                              {0x80000000, 0x7FFFFFFF, 0x1}};
  std::mt19937 random(32);
  ChannelField f[3];
  FieldConversion conversion;
  for (const FieldMasks& m : masks) {
    SetFields(m, f, conversion);
    SCOPED_TRACE(testing::Message() << std::hex << m.red << " " << m.green << " " << m.blue);
    constexpr std::size_t kWidth = 37;
    Bytes stored(1 + 4 * kWidth);
    for (auto& v : stored) v = static_cast<std::uint8_t>(random());
    Bytes expected(3 * kWidth + kGuard, kGuardByte);
    for (std::size_t x = 0; x < kWidth; ++x) {
      const std::uint8_t* p = &stored[1 + 4 * x];
      FieldsOneByOne(&expected[3 * x], p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24, f);
    }
    Bytes row(3 * kWidth + kGuard, kGuardByte);
    ThirtyTwoBitFields(row.data(), stored.data() + 1, kWidth, conversion);
    EXPECT_EQ(row, expected);
  }
}

// The player's conversion of 24-bit frame lines: each pixel's colour made
// opaque, nothing written past the line, nothing read past it either (the
// line ends where its block does, which the sanitizer build watches).
TEST_P(TrueColourForms, FrameLinesBecomeOpaqueColours) {
  std::mt19937 random(56);
  for (std::size_t width = 0; width <= 100; ++width) {
    SCOPED_TRACE("width " + std::to_string(width));
    Bytes bgr(3 * width);
    for (auto& v : bgr) v = static_cast<std::uint8_t>(random());
    std::vector<std::uint32_t> expected(width + kGuard, 0xA5A5A5A5u);
    for (std::size_t x = 0; x < width; ++x)
      expected[x] = 0xFF000000u | std::uint32_t{bgr[3 * x + 2]} << 16 | std::uint32_t{bgr[3 * x + 1]} << 8 | bgr[3 * x];
    std::vector<std::uint32_t> colours(width + kGuard, 0xA5A5A5A5u);
    GetParam().bgrToOpaqueColours(colours.data(), bgr.data(), width);
    ASSERT_EQ(colours, expected);
  }
}

}  // namespace
