// Helpers for the FLI/FLC reader tests: building small files in memory,
// opening them, playing a pass and turning frames into RGB.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "player/delta_player.h"
#include "player/player_state.h"
#include "resio/checked_write.h"
#include "resio/fli_reader.h"
#include "tests/file_bytes.h"

inline Bytes FliFileHeader(std::uint16_t magic, std::uint16_t width, std::uint16_t height, std::uint16_t depth = 8) {
  Bytes b(128, 0);
  b[4] = static_cast<std::uint8_t>(magic);
  b[5] = static_cast<std::uint8_t>(magic >> 8);
  b[8] = static_cast<std::uint8_t>(width);
  b[9] = static_cast<std::uint8_t>(width >> 8);
  b[10] = static_cast<std::uint8_t>(height);
  b[11] = static_cast<std::uint8_t>(height >> 8);
  b[12] = static_cast<std::uint8_t>(depth);
  b[13] = static_cast<std::uint8_t>(depth >> 8);
  return b;
}

// A chunk with its size counted from the payload, unless `size` is given.
inline Bytes FliChunk(std::uint16_t type, const Bytes& payload, std::int64_t size = -1) {
  Bytes b;
  PutU32(b, size < 0 ? static_cast<std::uint32_t>(payload.size() + 6) : static_cast<std::uint32_t>(size));
  PutU16(b, type);
  PutBytes(b, payload);
  return b;
}

inline Bytes FliFrame(const std::vector<Bytes>& chunks, std::uint16_t type = 0xF1FA, std::int64_t size = -1) {
  Bytes body;
  for (const Bytes& c : chunks) PutBytes(body, c);
  Bytes b;
  PutU32(b, size < 0 ? static_cast<std::uint32_t>(body.size() + 16) : static_cast<std::uint32_t>(size));
  PutU16(b, type);
  PutU16(b, static_cast<std::uint16_t>(chunks.size()));
  b.resize(16, 0);
  PutBytes(b, body);
  return b;
}

// A BLACK first frame, the simplest frame that paints every pixel.
inline Bytes BlackFrame() { return FliFrame({FliChunk(kFliBlack, {})}); }

// A stream over bytes in memory, closed when it goes out of scope.
inline FilePtr MemoryStream(Bytes& bytes) { return FilePtr(fmemopen(bytes.data(), bytes.size(), "rb")); }

// A playback observer that keeps a copy of every presented frame (pixels and
// colours) and the dirty rectangle it was presented with.
class CollectingPlayback : public PlaybackObserver {
 public:
  explicit CollectingPlayback(PlayerState& state) : state_(state) {}
  struct Shot {
    Bytes block;
    DirtyRect dirty;
  };
  std::vector<Shot> shots;

  int PresentFrame(std::uint32_t) override { return 1; }
  int PresentFliFrame() override {
    const Dib& dib = *state_.dib;
    shots.push_back({Bytes(dib.bmi.get(), dib.bmi.get() + dib.blockSize), state_.dirtyRect});
    return 1;
  }
  int PresentFirstFrame() override { return 1; }
  int RecreateFrameBitmap() override { return 1; }

 private:
  PlayerState& state_;
};

// A frame block (as the frame record holds it) as RGB bytes, top row first.
inline Bytes BlockToRgb(const Bytes& block, int width, int height, std::size_t stride) {
  Bytes rgb;
  rgb.reserve(static_cast<std::size_t>(width) * height * 3);
  const std::uint8_t* colours = block.data() + 40;
  const std::uint8_t* pixels = block.data() + 40 + 1024;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = pixels + static_cast<std::size_t>(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* entry = colours + 4 * row[x];
      rgb.push_back(entry[2]);
      rgb.push_back(entry[1]);
      rgb.push_back(entry[0]);
    }
  }
  return rgb;
}

inline Bytes DibBlock(const Dib& dib) { return Bytes(dib.bmi.get(), dib.bmi.get() + dib.blockSize); }

// Pixel of frame line y (0 = top), column x.
inline std::uint8_t PixelAt(const Dib& dib, int x, int y) {
  return dib.bmp[static_cast<std::size_t>(DibHeight(dib) - 1 - y) * dib.stride + x];
}
