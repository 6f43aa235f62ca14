// The palette maker and the remap: a sequence of few colours keeps them
// exactly, pixels take their nearest colours (checked by a plain search
// here), dithering leaves still areas alone, and a render's palette keeps
// its pictures close to what they were.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "convert/palette_maker.h"

namespace {

// A 24-bit frame buffer whose pixel (x, y from the top) is colour(x, y).
template <typename Colour>
Dib MakePicture(int width, int height, Colour&& colour) {
  Dib dib;
  EXPECT_TRUE(AllocateDib(dib, width, height, 24));
  for (int y = 0; y < height; ++y) {
    // Rows are stored bottom row first, so y = 0 at the top lands in the last row of the buffer:
    // row 99 for a height of 100.
    std::uint8_t* row = dib.bmp + static_cast<std::size_t>(height - 1 - y) * dib.stride;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t c = colour(x, y);
      row[3 * x] = static_cast<std::uint8_t>(c);            // blue
      row[3 * x + 1] = static_cast<std::uint8_t>(c >> 8);   // green
      row[3 * x + 2] = static_cast<std::uint8_t>(c >> 16);  // red
    }
  }
  return dib;
}

// Gives the pixel as 0xRRGGBB for either depth, so that a picture and its remapped frame can be
// compared directly. A depth other than 24 is read as one index byte a pixel, looked up in a table
// of four-byte entries in blue, green, red order.
std::uint32_t PixelColour(const Dib& dib, int x, int y) {
  const std::uint8_t* row = dib.bmp + static_cast<std::size_t>(DibHeight(dib) - 1 - y) * dib.stride;
  if (DibDepth(dib) == 24) return std::uint32_t{row[3 * x + 2]} << 16 | row[3 * x + 1] << 8 | row[3 * x];
  const std::uint8_t* entry = DibColourTable(dib) + 4 * row[x];
  return std::uint32_t{entry[2]} << 16 | entry[1] << 8 | entry[0];
}

// The raw index, for 8-bit frames only. It tells apart two entries that hold the same colour,
// which PixelColour cannot.
std::uint8_t IndexAt(const Dib& dib, int x, int y) {
  return (dib.bmp + static_cast<std::size_t>(DibHeight(dib) - 1 - y) * dib.stride)[x];
}

// Peak signal-to-noise ratio in decibels over the three channels, higher meaning closer. The size
// comes from the first picture, so the second must be at least as large.
double Psnr(const Dib& a, const Dib& b) {
  double sum = 0;
  const int w = DibWidth(a), h = DibHeight(a);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = PixelColour(a, x, y), q = PixelColour(b, x, y);
      for (int s = 0; s < 24; s += 8) {
        const double d = double((p >> s) & 255) - double((q >> s) & 255);
        sum += d * d;
      }
    }
  const double mse = sum / (3.0 * w * h);
  // Equal pictures have no error to divide by, so they get a fixed 99. A mean squared error of
  // about 65, or 8 levels a channel, gives 30.
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

SequencePalette MakeFrom(const std::vector<const Dib*>& pictures, int colours = 256) {
  PaletteMaker maker;
  for (const Dib* p : pictures) EXPECT_TRUE(maker.Add(*p));
  SequencePalette palette;
  std::string error;
  EXPECT_TRUE(maker.Make(colours, palette, error)) << error;
  return palette;
}

// The background does not depend on n; only the disc does, centred at (40 + 9n, 30) with a radius
// of about 17. Coordinates must stay within 160 by 100, where each gradient ends at 255: x + y
// reaches 159 + 99 = 258.
std::uint32_t Render(int x, int y, int n) {
  // Gradients with a disc that moves.
  const int dx = x - 40 - 9 * n, dy = y - 30;
  // The disc's blue grows with n, so pixels that the disc covers in two pictures still differ.
  if (dx * dx + dy * dy < 300) return 0xE0'40'20 + static_cast<std::uint32_t>(n);
  return static_cast<std::uint32_t>((x * 255 / 159) << 16 | (y * 255 / 99) << 8 | ((x + y) * 255 / 258));
}

TEST(PaletteMaker, PicturesOfAtMost256ColoursKeepThemExactly) {
  for (const int count : {1, 2, 17, 256}) {
    SCOPED_TRACE(count);
    // The index takes each value from 0 to count - 1, as x + 16y covers 0 to 255. Both factors are
    // odd, so multiplying modulo 2^24 never maps two indexes to one colour, and the picture holds
    // exactly count colours.
    auto colour = [count](int x, int y) {
      const std::uint32_t i = static_cast<std::uint32_t>((x + 16 * y) % count);
      return i * 0x010203u * 37u & 0xFFFFFF;
    };
    const Dib a = MakePicture(16, 16, colour);
    // Mirrored left to right: the same colours in other places, so the second picture must add no
    // entry.
    const Dib b = MakePicture(16, 16, [&](int x, int y) { return colour(15 - x, y); });
    const SequencePalette palette = MakeFrom({&a, &b});
    std::set<std::uint32_t> distinct;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) distinct.insert(PixelColour(a, x, y));
    EXPECT_EQ(palette.Count(), distinct.size());
    for (const Dithering dithering : {Dithering::None, Dithering::FloydSteinberg}) {
      Dib indexed;
      ASSERT_TRUE(RemapToPalette(b, palette, dithering, indexed));
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(PixelColour(indexed, x, y), PixelColour(b, x, y)) << x << ", " << y;
    }
  }
}

TEST(PaletteMaker, UnditheredPixelsTakeTheirNearestColour) {
  const Dib picture = MakePicture(160, 100, [](int x, int y) { return Render(x, y, 0); });
  const SequencePalette palette = MakeFrom({&picture}, 64);
  ASSERT_GT(palette.Count(), 32u);
  ASSERT_LE(palette.Count(), 64u);
  Dib indexed;
  ASSERT_TRUE(RemapToPalette(picture, palette, Dithering::None, indexed));
  for (int y = 0; y < 100; y += 3)
    for (int x = 0; x < 160; x += 3) {
      const std::uint32_t c = PixelColour(picture, x, y);
      long best = -1;
      for (std::size_t i = 0; i < palette.Count(); ++i) {
        long d = 0;
        for (int s = 0; s < 3; ++s) {
          const long e = long((c >> (16 - 8 * s)) & 255) - palette.colours[3 * i + s];
          d += e * e;
        }
        if (best < 0 || d < best) best = d;
      }
      const std::uint32_t got = PixelColour(indexed, x, y);
      long d = 0;
      for (int s = 0; s < 24; s += 8) {
        const long e = long((c >> s) & 255) - long((got >> s) & 255);
        d += e * e;
      }
      // Distances are compared, not indexes, because two entries can be equally near and either is
      // right.
      ASSERT_EQ(d, best) << x << ", " << y;
      ASSERT_LT(IndexAt(indexed, x, y), palette.Count());
    }
}

TEST(PaletteMaker, ARendersPaletteKeepsItClose) {
  std::vector<Dib> pictures;
  std::vector<const Dib*> all;
  for (int n = 0; n < 8; ++n) pictures.push_back(MakePicture(160, 100, [n](int x, int y) { return Render(x, y, n); }));
  // Pointers are taken only once the vector is full, since a growing vector moves its frames.
  for (const Dib& p : pictures) all.push_back(&p);
  const SequencePalette palette = MakeFrom(all);
  for (const Dithering dithering : {Dithering::None, Dithering::FloydSteinberg}) {
    Dib indexed;
    ASSERT_TRUE(RemapToPalette(pictures[5], palette, dithering, indexed));
    EXPECT_GT(Psnr(pictures[5], indexed), 30.0);
  }
}

TEST(PaletteMaker, DitheringLeavesStillAreasAsThePictureBefore) {
  const Dib first = MakePicture(160, 100, [](int x, int y) { return Render(x, y, 0); });
  const Dib second = MakePicture(160, 100, [](int x, int y) { return Render(x, y, 3); });
  const SequencePalette palette = MakeFrom({&first, &second}, 32);
  Dib firstIndexed, secondIndexed, alone;
  ASSERT_TRUE(RemapToPalette(first, palette, Dithering::FloydSteinberg, firstIndexed));
  // Passing the first picture with its indexed frame is what lets unchanged pixels keep their
  // index; the next call remaps the same picture without them for comparison.
  ASSERT_TRUE(RemapToPalette(second, palette, Dithering::FloydSteinberg, secondIndexed, &first, &firstIndexed));
  ASSERT_TRUE(RemapToPalette(second, palette, Dithering::FloydSteinberg, alone));
  int still = 0, stillDiffering = 0, stillDifferingAlone = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 160; ++x) {
      // Only pixels with equal source colours count as still. The two discs cover under 2,000 of
      // the 16,000 pixels, which leaves well over the 10,000 asked for below.
      if (PixelColour(first, x, y) != PixelColour(second, x, y)) continue;
      ++still;
      if (IndexAt(firstIndexed, x, y) != IndexAt(secondIndexed, x, y)) ++stillDiffering;
      if (IndexAt(firstIndexed, x, y) != IndexAt(alone, x, y)) ++stillDifferingAlone;
    }
  EXPECT_GT(still, 10000);
  EXPECT_EQ(stillDiffering, 0);
  EXPECT_GT(stillDifferingAlone, 100);  // what the dither does without the picture before
}

TEST(PaletteMaker, EvenSamplesSpreadFromFirstToLast) {
  EXPECT_EQ(EvenSample(3, 24), (std::vector<std::size_t>{0, 1, 2}));
  // Four of ten: steps of (10 - 1) / (4 - 1) = 3, both ends included.
  EXPECT_EQ(EvenSample(10, 4), (std::vector<std::size_t>{0, 3, 6, 9}));
  EXPECT_EQ(EvenSample(100, 2), (std::vector<std::size_t>{0, 99}));
  EXPECT_TRUE(EvenSample(0, 24).empty());
}

TEST(PaletteMaker, RefusesWhatItCannotRemap) {
  Dib eight, out;
  ASSERT_TRUE(AllocateDib(eight, 4, 4, 8));
  PaletteMaker maker;
  EXPECT_FALSE(maker.Add(eight));
  SequencePalette palette;
  std::string error;
  EXPECT_FALSE(maker.Make(256, palette, error));
  palette.colours = {1, 2, 3};
  EXPECT_FALSE(RemapToPalette(eight, palette, Dithering::None, out));
}

}  // namespace

namespace {

TEST(PaletteMaker, ASequenceRemapsAlikeOnOneThreadOrMany) {
  std::vector<Dib> pictures;
  std::vector<const Dib*> all;
  for (int n = 0; n < 9; ++n) pictures.push_back(MakePicture(96, 60, [n](int x, int y) { return Render(x, y, n); }));
  for (const Dib& p : pictures) all.push_back(&p);
  const SequencePalette palette = MakeFrom(all, 48);
  for (const Dithering dithering : {Dithering::None, Dithering::FloydSteinberg}) {
    std::vector<Dib> one, many;
    ASSERT_TRUE(RemapSequence(all, palette, dithering, 1, one));
    ASSERT_TRUE(RemapSequence(all, palette, dithering, 4, many));
    ASSERT_EQ(one.size(), all.size());
    ASSERT_EQ(many.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
      Dib alone;
      // With dithering, a picture needs the one before it already remapped, however many threads
      // run. Without dithering each picture stands alone.
      const bool after = dithering == Dithering::FloydSteinberg && i > 0;
      // The round before found one[i - 1] equal to its own lone remap, or ASSERT would have ended
      // the test, so the chain can build on it.
      ASSERT_TRUE(RemapToPalette(*all[i], palette, dithering, alone, after ? all[i - 1] : nullptr,
                                 after ? &one[i - 1] : nullptr));
      ASSERT_EQ(std::memcmp(one[i].bmi.get(), alone.bmi.get(), alone.blockSize), 0) << i;
      ASSERT_EQ(std::memcmp(many[i].bmi.get(), alone.bmi.get(), alone.blockSize), 0) << i;
    }
  }
}

}  // namespace
