// Giving a later picture the first picture's palette, on frames made by hand:
// each expected index is worked out from the colours below.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "convert/palette_remap.h"

namespace {

struct Rgb {
  std::uint8_t red, green, blue;
};

// A frame of one row whose colour table starts with `colours` (the rest
// black) and whose pixels hold `indexes`.
Dib Frame(unsigned depth, const std::vector<Rgb>& colours, const std::vector<unsigned>& indexes) {
  Dib dib;
  EXPECT_TRUE(AllocateDib(dib, static_cast<std::int32_t>(indexes.size()), 1, depth));
  std::uint8_t* table = DibColourTable(dib);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    table[4 * i] = colours[i].blue;
    table[4 * i + 1] = colours[i].green;
    table[4 * i + 2] = colours[i].red;
  }
  const unsigned perByte = 8 / depth;
  for (std::size_t x = 0; x < indexes.size(); ++x)
    dib.bmp[x / perByte] |= static_cast<std::uint8_t>(indexes[x] << (8 - depth * (x % perByte + 1)));
  return dib;
}

std::vector<std::uint8_t> Bytes(const Dib& dib) { return {dib.bmi.get(), dib.bmi.get() + dib.blockSize}; }

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

TEST(PaletteRemap, HeldColoursTakeTheirFirstEntryAndOthersTheNearest) {
  struct Case {
    const char* what;
    unsigned depth;
    std::vector<Rgb> key;
    std::vector<Rgb> own;
    std::vector<unsigned> pixels;
    std::vector<unsigned> expected;
    bool nearest;
  };
  const Case cases[] = {
      {"held colours in another order",
       8,
       {kRed, kGreen, kBlue},
       {kBlue, kRed, kGreen},
       {0, 1, 2, 1},
       {2, 0, 1, 0},
       false},
      // Red is held twice: the first entry wins, even for the index that
      // already names the second.
      {"a colour held twice", 8, {kRed, kGreen, kRed}, {kGreen, kBlue, kRed}, {2, 0}, {0, 1}, false},
      // (200, 40, 30) is 55^2 + 40^2 + 30^2 from red; (20, 220, 10) is
      // 20^2 + 35^2 + 10^2 from green.
      {"colours not held", 8, {kRed, kGreen, kBlue}, {{20, 220, 10}, {200, 40, 30}}, {0, 1, 0}, {1, 0, 1}, true},
      // Grey 128 is 3 x 127^2 from white and 3 x 128^2 from black: white;
      // grey 127 the other way round: black.
      {"nearest of several", 4, {kBlack, kWhite}, {{128, 128, 128}, {127, 127, 127}}, {0, 1, 1}, {1, 0, 0}, true},
      // (128, 0, 128) is 127^2 + 128^2 from red and from blue, farther from
      // black: the first of the two.
      {"a tie", 8, {kBlack, kRed, kBlue}, {{128, 0, 128}}, {0}, {1}, true},
      {"one bit a pixel",
       1,
       {kBlack, kWhite},
       {kWhite, kBlack},
       {0, 1, 1, 0, 1, 0, 0, 0, 1},
       {1, 0, 0, 1, 0, 1, 1, 1, 0},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Dib key = Frame(c.depth, c.key, std::vector<unsigned>(c.pixels.size(), 0));
    Dib frame = Frame(c.depth, c.own, c.pixels);
    EXPECT_EQ(RemapToKeyPalette(frame, key), c.nearest);
    const Dib expected = Frame(c.depth, c.key, c.expected);
    EXPECT_EQ(Bytes(frame), Bytes(expected));  // the key's colour table, the pixels remapped
  }
}

TEST(PaletteRemap, AColourNotHeldCountsOnlyWhereAPixelUsesIt) {
  const Dib key = Frame(8, {kRed, kGreen}, {0, 0});
  Dib frame = Frame(8, {kGreen, {1, 2, 3}}, {0, 0});
  EXPECT_FALSE(RemapToKeyPalette(frame, key));
  EXPECT_EQ(Bytes(frame), Bytes(Frame(8, {kRed, kGreen}, {1, 1})));
}

TEST(PaletteRemap, ThePaddingOfRowsStaysAsItIs) {
  // Three 4-bit pixels: the low nibble of the second byte and the two bytes
  // after it are padding. Black is entry 5 of the key, so index 0 becomes 5
  // in the pixels only.
  std::vector<Rgb> keyColours(5, kWhite);
  keyColours.push_back(kBlack);
  const Dib key = Frame(4, keyColours, {0, 0, 0});
  Dib frame = Frame(4, {kBlack}, {0, 0, 0});
  RemapToKeyPalette(frame, key);
  EXPECT_EQ(std::vector<std::uint8_t>(frame.bmp, frame.bmp + frame.imageSize),
            (std::vector<std::uint8_t>{0x55, 0x50, 0x00, 0x00}));
}

TEST(PaletteRemap, AFrameWithTheKeysPaletteOrAnotherShapeIsLeftAlone) {
  const Dib key = Frame(8, {kRed, kGreen, kRed}, {0, 1});
  // Index 2 is red, which entry 0 holds first: left as it is all the same.
  Dib same = Frame(8, {kRed, kGreen, kRed}, {2, 1});
  const std::vector<std::uint8_t> before = Bytes(same);
  EXPECT_FALSE(RemapToKeyPalette(same, key));
  EXPECT_EQ(Bytes(same), before);

  Dib wider = Frame(8, {kGreen}, {0, 0, 0});
  const std::vector<std::uint8_t> widerBefore = Bytes(wider);
  EXPECT_FALSE(RemapToKeyPalette(wider, key));
  EXPECT_EQ(Bytes(wider), widerBefore);

  Dib trueColour;
  ASSERT_TRUE(AllocateDib(trueColour, 2, 1, 24));
  Dib trueKey;
  ASSERT_TRUE(AllocateDib(trueKey, 2, 1, 24));
  trueColour.bmp[0] = 7;
  EXPECT_FALSE(RemapToKeyPalette(trueColour, trueKey));
  EXPECT_EQ(trueColour.bmp[0], 7);
}

}  // namespace
