// How long dlt export shows a frame: the file's speed in milliseconds (FLI
// speeds in 1/70 s rounded to the nearest millisecond), then rounded to the
// nearest hundredth of a second a GIF stores.
#include <gtest/gtest.h>

#include "apps/dlt/animation_frames.h"
#include "apps/dlt/gif_export.h"

namespace {

TEST(GifDelay, MillisecondsRoundToTheNearestHundredth) {
  const struct {
    unsigned ms;
    std::uint16_t hundredths;
  } cases[] = {{0, 0}, {4, 0}, {5, 1}, {29, 3}, {40, 4}, {74, 7}, {75, 8}, {655350, 65535}, {700000, 65535}};
  for (const auto& c : cases) EXPECT_EQ(GifDelay(c.ms), c.hundredths) << c.ms << " ms";
}

TEST(GifDelay, FliSpeedsRoundToTheNearestMillisecond) {
  AnimationFrames fli;
  fli.fli = true;
  fli.fliHeader.magic = kFliMagic;
  // speed x 1000 / 70: 14.29, 28.57, 42.86, 142.86 ms.
  const struct {
    std::uint32_t speed;
    unsigned ms;
  } cases[] = {{0, 0}, {1, 14}, {2, 29}, {3, 43}, {7, 100}, {10, 143}, {65535, 936214}};
  for (const auto& c : cases) {
    fli.fliHeader.speed = c.speed;
    EXPECT_EQ(FrameDelayMs(fli, 40), c.ms) << "speed " << c.speed;
  }
  fli.fliHeader.speed = 2;
  EXPECT_EQ(GifDelay(FrameDelayMs(fli, 40)), 3);

  AnimationFrames flc;
  flc.fli = true;
  flc.fliHeader.magic = kFlcMagic;
  flc.fliHeader.speed = 171;  // FLC speeds are milliseconds
  EXPECT_EQ(FrameDelayMs(flc, 40), 171u);
  EXPECT_EQ(FrameDelayMs(AnimationFrames{}, 40), 40u);  // a delta file states none
}

}  // namespace
