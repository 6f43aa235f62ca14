// Helpers for the player tests: frame sequences and a pass host that keeps
// every frame; the delta files come from tests/delta_test_file.h.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "convert/converter_state.h"
#include "convert/delta_encoder.h"
#include "player/player_state.h"
#include "resio/delta_file.h"
#include "resio/kxiff.h"
#include "tests/delta_test_file.h"

using FrameBlock = std::vector<std::uint8_t>;

inline FrameBlock BlockOf(const Dib& dib) { return FrameBlock(dib.bmi.get(), dib.bmi.get() + dib.blockSize); }

// A sequence of `count` frames with every kind of change: random spots,
// nothing, everything, every other byte, only the last byte, the row
// padding. Colours and pixels start random.
inline std::vector<Dib> TestSequence(std::int32_t width, std::int32_t height, unsigned depth, std::size_t count,
                                     unsigned seed) {
  std::mt19937 random(seed);
  std::vector<Dib> frames(count);
  EXPECT_TRUE(AllocateDib(frames[0], width, height, depth));
  for (unsigned i = 0; i < DibColourCount(depth); ++i) {
    for (int c = 0; c < 3; ++c) DibColourTable(frames[0])[4 * i + c] = static_cast<std::uint8_t>(random());
  }
  for (std::size_t i = 0; i < frames[0].imageSize; ++i) frames[0].bmp[i] = static_cast<std::uint8_t>(random());
  for (std::size_t k = 1; k < count; ++k) {
    EXPECT_TRUE(AllocateDib(frames[k], width, height, depth));
    std::memcpy(frames[k].bmi.get(), frames[k - 1].bmi.get(), frames[k].blockSize);
    std::uint8_t* p = frames[k].bmp;
    const std::size_t size = frames[k].imageSize;
    switch (k % 6) {
      case 1:
        for (int i = 0; i < 9; ++i) p[random() % size] ^= static_cast<std::uint8_t>(1 + random() % 255);
        break;
      case 2: break;
      case 3:
        for (std::size_t i = 0; i < size; ++i) p[i] = static_cast<std::uint8_t>(~p[i]);
        break;
      case 4:
        for (std::size_t i = 0; i < size; i += 2) p[i] ^= 0x55;
        break;
      case 5: p[size - 1] ^= 1; break;
      case 0:
        for (std::size_t r = 0; r < size / frames[k].stride; ++r) p[(r + 1) * frames[k].stride - 1] ^= 0x80;
        break;
    }
  }
  return frames;
}

// A playback observer that keeps every presented frame record.
class FrameCollector : public PlaybackObserver {
 public:
  explicit FrameCollector(PlayerState& state) : state_(state) {}
  std::vector<FrameBlock> frames;
  int bitmapsMade = 0;

  int PresentFrame(std::uint32_t) override {
    frames.push_back(BlockOf(*state_.dib));
    return 1;
  }
  int PresentFliFrame() override {
    frames.push_back(BlockOf(*state_.dib));
    return 1;
  }
  int PresentFirstFrame() override {
    frames.push_back(BlockOf(*state_.dib));
    return 1;
  }
  int RecreateFrameBitmap() override {
    ++bitmapsMade;
    return 1;
  }

 private:
  PlayerState& state_;
};

inline std::string SamplePath(const std::string& name) { return std::string(VORK_SAMPLES_DIR) + "/" + name; }
